// The staging side of bulk import: Arrow columns of node and edge tables, batch by batch, are
// checked and converted into the engine's BulkGraph with the interpreter lock released; the
// commit is then one engine call. Bad input raises ValueError naming the row and the column
// before anything is committed.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "arrow_reader.h"
#include "bindings.h"
#include "engine/bulk_import.h"

namespace korvane::python {
namespace {

// (column name, schema capsule, array capsule), as the Python layer passes each column.
using ColumnArg = std::tuple<std::string, nb::object, nb::object>;
// (property key, column).
using PropertyArg = std::tuple<std::string, ColumnArg>;

// Unwraps the two capsules by their Arrow C data interface names. A null pointer from
// PyCapsule_GetPointer comes with a Python exception already set, which nb::python_error rethrows.
// The reader is given row_base, so each batch's reader knows where its batch starts in the whole
// table.
ArrowColumnReader reader_of(const ColumnArg& column, int64_t row_base) {
    const auto& [name, schema_capsule, array_capsule] = column;
    auto* schema =
        static_cast<ArrowSchema*>(PyCapsule_GetPointer(schema_capsule.ptr(), "arrow_schema"));
    auto* array =
        static_cast<ArrowArray*>(PyCapsule_GetPointer(array_capsule.ptr(), "arrow_array"));
    if (!schema || !array) throw nb::python_error();
    ArrowColumnReader reader(*schema, *array, name);
    reader.set_row_base(row_base);
    return reader;
}

// Room for `extra` more elements, growing geometrically so that batch after batch stays linear.
template <typename T>
void make_room(std::vector<T>& items, size_t extra) {
    // Worked example: capacity 100, size 90, extra 50 reserves max(200, 140) = 200. Reserving only
    // size + extra would reallocate and copy on nearly every batch, making many small batches
    // quadratic.
    if (items.capacity() - items.size() < extra) {
        items.reserve(std::max(items.capacity() * 2, items.size() + extra));
    }
}

// Accumulates every add_nodes and add_edges call into one BulkGraph, which commit hands to the
// engine. Order matters: the first add_edges call freezes the id maps through finish_ids, and
// add_nodes refuses to run after that. Each staged node's row is its position in graph_.nodes, and
// the id maps translate user ids into those rows.
class BulkImportStage {
public:
    explicit BulkImportStage(std::shared_ptr<Database> db) : db_(std::move(db)) {}

    void add_nodes(std::optional<ColumnArg> id, const std::vector<std::string>& labels,
                   std::optional<ColumnArg> label_column,
                   const std::vector<PropertyArg>& properties, int64_t row_base, int64_t rows);
    void add_edges(const ColumnArg& source, const ColumnArg& target,
                   std::optional<std::string> type, std::optional<ColumnArg> type_column,
                   const std::vector<PropertyArg>& properties, int64_t row_base);
    // Sizes the staging for the whole import at once; batches then never copy what came before.
    void expect(uint64_t node_rows, uint64_t node_cells, uint64_t edge_rows, uint64_t edge_cells);
    nb::dict commit();

private:
    // The two vectors are parallel: keys[p] is the index in graph_.keys of the property that
    // readers[p] reads.
    struct Properties {
        std::vector<ArrowColumnReader> readers;
        std::vector<uint32_t> keys;
    };
    Properties properties_of(const std::vector<PropertyArg>& args, int64_t row_base);
    void add_cells(const Properties& props, int64_t row, uint64_t target_row,
                   std::vector<BulkCell>& cells);
    uint32_t key_index(const std::string& key);
    uint32_t label_set_index(std::string_view text);
    uint32_t type_index(std::string_view type);
    void register_id(const ArrowColumnReader& ids, int64_t row, uint64_t node_row);
    void finish_ids();
    uint64_t resolve_endpoint(const ArrowColumnReader& ends, int64_t row);
    bool resolve_plain_endpoints(const ArrowColumnReader& ends, std::vector<uint64_t>& rows);
    void check_existing_endpoints(const ArrowColumnReader& source, const ArrowColumnReader& target);

    std::shared_ptr<Database> db_;
    BulkGraph graph_;
    // Each map interns a string as its index into graph_.keys, graph_.nodes.label_sets or
    // graph_.edges.types, so each distinct text is stored once.
    boost::unordered_flat_map<std::string, uint32_t> keys_, label_sets_, types_;
    // Maps integer user ids to staged node rows. At most one of int_ids_ and text_ids_ is
    // non-empty, because register_id rejects a second id kind.
    boost::unordered_flat_map<int64_t, uint64_t> int_ids_;
    // Integer ids in a narrow range are looked up in an array instead: [id - dense_base_].
    std::vector<uint64_t> dense_ids_;
    // Meaningful only while dense_ids_ is non-empty.
    int64_t dense_base_ = 0;
    // Set by finish_ids on the first edge batch; from then on add_nodes throws.
    bool ids_final_ = false;
    boost::unordered_flat_map<std::string, uint64_t> text_ids_;
    // Set at the start of commit, so a second commit is refused even when the first one failed.
    bool committed_ = false;
};

uint32_t BulkImportStage::key_index(const std::string& key) {
    // The candidate index is the current size of graph_.keys, and it is appended only on first
    // sight, so the returned index always equals the key's position there.
    auto [it, added] = keys_.try_emplace(key, static_cast<uint32_t>(graph_.keys.size()));
    if (added) graph_.keys.push_back(key);
    return it->second;
}

// A label column holds a row's labels separated by ':' ("Person:Employee").
uint32_t BulkImportStage::label_set_index(std::string_view text) {
    // The cache is keyed by the raw text, so "A:B" and "B:A" become two separate label sets.
    auto it = label_sets_.find(std::string(text));
    if (it != label_sets_.end()) return it->second;
    std::vector<std::string> labels;
    size_t start = 0;
    // The loop uses <= so the segment after the last ':' is read. Empty segments are dropped:
    // "Person::Employee" yields "Person" and "Employee", and "" yields an empty set after one
    // pass.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) labels.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Taken before the push_back, so the index is the new set's position.
    uint32_t index = static_cast<uint32_t>(graph_.nodes.label_sets.size());
    graph_.nodes.label_sets.push_back(std::move(labels));
    label_sets_.emplace(std::string(text), index);
    return index;
}

uint32_t BulkImportStage::type_index(std::string_view type) {
    // The candidate index is used only if try_emplace inserts; emplace_back then puts the type at
    // that position.
    auto index = static_cast<uint32_t>(graph_.edges.types.size());
    auto [it, added] = types_.try_emplace(std::string(type), index);
    if (added) graph_.edges.types.emplace_back(type);
    return it->second;
}

BulkImportStage::Properties BulkImportStage::properties_of(const std::vector<PropertyArg>& args,
                                                           int64_t row_base) {
    Properties props;
    // key_index is called again for each batch, but the same key always maps to the same index.
    for (const auto& [key, column] : args) {
        props.readers.push_back(reader_of(column, row_base));
        props.keys.push_back(key_index(key));
    }
    return props;
}

void BulkImportStage::add_cells(const Properties& props, int64_t row, uint64_t target_row,
                                std::vector<BulkCell>& cells) {
    // Null values produce no cell, so a node or edge simply lacks that property.
    for (size_t p = 0; p < props.readers.size(); ++p) {
        Value value = props.readers[p].value(row);
        if (value.is_null()) continue;
        cells.push_back(BulkCell{target_row, props.keys[p], std::move(value)});
    }
}

void BulkImportStage::register_id(const ArrowColumnReader& ids, int64_t row, uint64_t node_row) {
    if (ids.is_null(row)) throw ImportInputError(ids.where(row) + "the id is null");
    bool added = false;
    if (ids.is_integer()) {
        // The first id registered fixes the kind; later ids of the other kind fail, even in a
        // later batch.
        if (!text_ids_.empty()) {
            throw ImportInputError(ids.where(row) + "ids mix integers and strings");
        }
        // try_emplace reports false for an id already present, including one from an earlier
        // batch, because the maps persist across calls.
        added = int_ids_.try_emplace(ids.integer(row), node_row).second;
    } else if (ids.is_text()) {
        if (!int_ids_.empty()) {
            throw ImportInputError(ids.where(row) + "ids mix integers and strings");
        }
        added = text_ids_.try_emplace(std::string(ids.text(row)), node_row).second;
    } else {
        // Any other column type is rejected as a whole, not per row.
        throw ImportInputError("Column '" + ids.column() + "': ids must be integers or strings");
    }
    if (!added) throw ImportInputError(ids.where(row) + "duplicate id");
}

// Marks offsets in dense_ids_ that hold no id.
constexpr uint64_t kNoRow = ~uint64_t{0};

// Called once every node is staged: dense integer ids get an array index.
void BulkImportStage::finish_ids() {
    // Idempotent: every add_edges call invokes it, but only the first one does any work.
    if (ids_final_) return;
    ids_final_ = true;
    if (int_ids_.empty()) return;
    int64_t low = std::numeric_limits<int64_t>::max(), high = std::numeric_limits<int64_t>::min();
    for (const auto& [id, row] : int_ids_) {
        low = std::min(low, id);
        high = std::max(high, id);
    }
    // Computed in unsigned arithmetic so that high - low cannot overflow signed int64. Example:
    // ids 10..19 give a span of 10.
    uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    // Use the array only if it is at most four times the id count plus 1024. Example: 1000 ids
    // within 0..4999 give span 5000 <= 5024, so an array is built; ids spread over 0..9999 stay in
    // the hash map.
    if (span > 4 * int_ids_.size() + 1024) return;
    dense_base_ = low;
    dense_ids_.assign(span, kNoRow);
    for (const auto& [id, row] : int_ids_) dense_ids_[static_cast<uint64_t>(id - low)] = row;
}

uint64_t BulkImportStage::resolve_endpoint(const ArrowColumnReader& ends, int64_t row) {
    if (ends.is_null(row)) throw ImportInputError(ends.where(row) + "the node id is null");
    // Without import nodes, edges name stored nodes and the id is passed through unchanged.
    // check_existing_endpoints verifies existence after the batch.
    if (!graph_.endpoints_are_new_nodes()) {
        if (!ends.is_integer()) {
            throw ImportInputError("Column '" + ends.column() +
                                   "': without nodes in the import, edges name existing nodes by "
                                   "their integer ids");
        }
        int64_t id = ends.integer(row);
        if (id < 0) {
            throw ImportInputError(ends.where(row) + "node " + std::to_string(id) +
                                   " does not exist");
        }
        return static_cast<uint64_t>(id);
    }
    if (ends.is_integer()) {
        int64_t id = ends.integer(row);
        if (!dense_ids_.empty()) {
            // Unsigned subtraction wraps ids below the base to huge offsets, so one < comparison
            // covers both ends. Example: base 100 and id 99 give offset 2^64-1, which counts as
            // unknown.
            uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(dense_base_);
            bool known = offset < dense_ids_.size() && dense_ids_[offset] != kNoRow;
            if (known) return dense_ids_[offset];
        } else if (auto it = int_ids_.find(id); it != int_ids_.end()) {
            return it->second;
        }
        // The dense branch never consults int_ids_, because dense_ids_ holds every integer id
        // whenever it is non-empty.
        throw ImportInputError(ends.where(row) + std::to_string(ends.integer(row)) +
                               " is not the id of a node in the import");
    }
    if (ends.is_text()) {
        auto it = text_ids_.find(std::string(ends.text(row)));
        if (it != text_ids_.end()) return it->second;
        throw ImportInputError(ends.where(row) + "'" + std::string(ends.text(row)) +
                               "' is not the id of a node in the import");
    }
    throw ImportInputError("Column '" + ends.column() + "': node ids must be integers or strings");
}

// The common case in one tight loop: 64-bit integer ids without nulls, all of them among the
// import's dense node ids. False (and `rows` as it was) when any row needs the general path,
// which then also names the row at fault.
bool BulkImportStage::resolve_plain_endpoints(const ArrowColumnReader& ends,
                                              std::vector<uint64_t>& rows) {
    const int64_t* ids = ends.int64_values();
    // This path needs a raw int64 buffer from the reader, a dense id array and endpoints that are
    // import nodes. Otherwise it returns false before touching rows.
    if (!ids || dense_ids_.empty() || !graph_.endpoints_are_new_nodes()) return false;
    const size_t before = rows.size();
    const uint64_t base = static_cast<uint64_t>(dense_base_);
    const uint64_t span = dense_ids_.size();
    // Resizes first and writes through a raw pointer. The loop never exits early on a miss; it
    // only clears all_known, which keeps the loop free of branches.
    rows.resize(before + static_cast<size_t>(ends.length()));
    uint64_t* out = rows.data() + before;
    bool all_known = true;
    for (int64_t row = 0; row < ends.length(); ++row) {
        const uint64_t offset = static_cast<uint64_t>(ids[row]) - base;
        const uint64_t node_row = offset < span ? dense_ids_[offset] : kNoRow;
        all_known &= node_row != kNoRow;
        out[row] = node_row;
    }
    // Truncates back to the old size, so the caller's general path starts from an unchanged
    // vector.
    if (!all_known) rows.resize(before);
    return all_known;
}

void BulkImportStage::add_nodes(std::optional<ColumnArg> id, const std::vector<std::string>& labels,
                                std::optional<ColumnArg> label_column,
                                const std::vector<PropertyArg>& properties, int64_t row_base,
                                int64_t rows) {
    if (ids_final_) throw ImportInputError("Nodes must be staged before edges");
    std::optional<ArrowColumnReader> ids, label_texts;
    if (id) ids.emplace(reader_of(*id, row_base));
    if (label_column) label_texts.emplace(reader_of(*label_column, row_base));
    Properties props = properties_of(properties, row_base);
    // Type checks run before the interpreter lock is released.
    if (label_texts && !label_texts->is_text()) {
        throw ImportInputError("Column '" + label_texts->column() + "': labels must be strings");
    }
    std::string fixed_labels;
    // Joins the fixed labels with ':' into the same form a label column uses, so label_set_index
    // parses both alike. Example: ["Person", "Employee"] becomes "Person:Employee".
    for (const auto& label : labels) fixed_labels += (fixed_labels.empty() ? "" : ":") + label;
    without_gil([&] {
        BulkNodes& nodes = graph_.nodes;
        // Cells get rows times the property count, an upper bound, since null values add no cell.
        make_room(nodes.label_set, static_cast<size_t>(rows));
        make_room(nodes.cells, static_cast<size_t>(rows) * props.readers.size());
        // Interned once per batch and used for every row without labels of its own.
        uint32_t fixed_set = label_set_index(fixed_labels);
        for (int64_t row = 0; row < rows; ++row) {
            // nodes.count persists across batches, so node rows are global staging positions, and
            // the id maps store those positions.
            uint64_t node_row = nodes.count++;
            if (ids) register_id(*ids, row, node_row);
            uint32_t set = fixed_set;
            // A null label cell leaves only the fixed labels. Otherwise the row's labels follow
            // them: fixed "Person" plus row "Employee" gives the set "Person:Employee", and an
            // empty row text gives the fixed set again.
            if (label_texts && !label_texts->is_null(row)) {
                std::string combined = fixed_labels;
                std::string_view own = label_texts->text(row);
                if (!own.empty()) combined += (combined.empty() ? "" : ":") + std::string(own);
                set = label_set_index(combined);
            }
            nodes.label_set.push_back(set);
            add_cells(props, row, node_row, nodes.cells);
        }
    });
}

void BulkImportStage::check_existing_endpoints(const ArrowColumnReader& source,
                                               const ArrowColumnReader& target) {
    // Checked here to name the row; the engine checks again under its own lock.
    db_->read([&](const ReadView& view) {
        // Existence is checked under the read view for both columns. Null and non-integer ends
        // never reach here, because without import nodes resolve_plain_endpoints returns false and
        // resolve_endpoint has already checked every row.
        for (const auto* ends : {&source, &target}) {
            for (int64_t row = 0; row < ends->length(); ++row) {
                int64_t id = ends->integer(row);
                if (!view.has_node(NodeId{static_cast<uint64_t>(id)})) {
                    throw ImportInputError(ends->where(row) + "node " + std::to_string(id) +
                                           " does not exist");
                }
            }
        }
    });
}

void BulkImportStage::add_edges(const ColumnArg& source, const ColumnArg& target,
                                std::optional<std::string> type,
                                std::optional<ColumnArg> type_column,
                                const std::vector<PropertyArg>& properties, int64_t row_base) {
    ArrowColumnReader sources = reader_of(source, row_base);
    ArrowColumnReader targets = reader_of(target, row_base);
    std::optional<ArrowColumnReader> types;
    if (type_column) types.emplace(reader_of(*type_column, row_base));
    // A type column that is not text fails. When its first value is null, the error names that row
    // as a null type rather than blaming the column's type.
    if (types && !types->is_text()) {
        if (types->length() > 0 && types->is_null(0)) {
            throw ImportInputError(types->where(0) + "the edge type is null");
        }
        throw ImportInputError("Column '" + types->column() + "': edge types must be strings");
    }
    Properties props = properties_of(properties, row_base);
    without_gil([&] {
        // The first edge batch freezes the node ids, so only now can dense lookups be built.
        finish_ids();
        BulkEdges& edges = graph_.edges;
        // All readers are indexed by the same row, and the row count comes from the source column.
        auto rows = static_cast<size_t>(sources.length());
        make_room(edges.source, rows);
        make_room(edges.target, rows);
        make_room(edges.type, rows);
        make_room(edges.cells, rows * props.readers.size());
        std::optional<uint32_t> fixed_type;
        // Without a fixed type, the else branch below is reached only when a type column exists;
        // otherwise *fixed_type would be read.
        if (type) fixed_type = type_index(*type);
        // The && short-circuits: target ids are tried only if every source id resolved on the fast
        // path.
        const bool plain_ends = resolve_plain_endpoints(sources, edges.source) &&
                                resolve_plain_endpoints(targets, edges.target);
        for (int64_t row = 0; row < sources.length(); ++row) {
            uint64_t edge_row = edges.count++;
            // The general path resolves row by row and throws at the first bad end, naming that
            // row.
            if (!plain_ends) {
                edges.source.push_back(resolve_endpoint(sources, row));
                edges.target.push_back(resolve_endpoint(targets, row));
            }
            if (types) {
                if (types->is_null(row)) {
                    throw ImportInputError(types->where(row) + "the edge type is null");
                }
                edges.type.push_back(type_index(types->text(row)));
            } else {
                edges.type.push_back(*fixed_type);
            }
            add_cells(props, row, edge_row, edges.cells);
        }
        // Runs once per batch, after all rows are staged, so edges into stored nodes are checked
        // in one read.
        if (!graph_.endpoints_are_new_nodes()) check_existing_endpoints(sources, targets);
    });
}

void BulkImportStage::expect(uint64_t node_rows, uint64_t node_cells, uint64_t edge_rows,
                             uint64_t edge_cells) {
    // Reserving the final totals up front means make_room later finds the capacity it needs and
    // never reallocates.
    graph_.nodes.label_set.reserve(node_rows);
    graph_.nodes.cells.reserve(node_cells);
    graph_.edges.source.reserve(edge_rows);
    graph_.edges.target.reserve(edge_rows);
    graph_.edges.type.reserve(edge_rows);
    graph_.edges.cells.reserve(edge_cells);
}

nb::dict BulkImportStage::commit() {
    if (committed_) throw std::runtime_error("The import was already committed");
    committed_ = true;
    // bulk_import runs without the interpreter lock; its result is tested like an expected value.
    auto result = without_gil([&] { return bulk_import(*db_, graph_); });
    // Staging memory is dropped whether or not the engine call succeeded.
    graph_ = BulkGraph{};
    // Converts the engine's error into a Python exception before any result field is read.
    if (!result) raise_error(result.error());
    nb::dict out;
    out["first_node_id"] = result->first_node_id;
    out["nodes"] = result->node_count;
    out["first_edge_id"] = result->first_edge_id;
    out["edges"] = result->edge_count;
    return out;
}

}  // namespace

void bind_bulk_import(nb::module_& m) {
    // Turns ImportInputError into ValueError with its message. Any other exception is left
    // uncaught here and goes on to nanobind's remaining translators.
    nb::register_exception_translator([](const std::exception_ptr& p, void*) {
        try {
            std::rethrow_exception(p);
        } catch (const ImportInputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    nb::class_<BulkImportStage>(m, "_BulkImport")
        .def("__init__",
             [](BulkImportStage* self, const PyKorvaneDB& db) {
                 // Constructs the stage in place in the storage nanobind allocated. The stage
                 // shares ownership of the database through its shared_ptr.
                 new (self) BulkImportStage(db.db);
             },
             nb::arg("db"))
        .def("add_nodes", &BulkImportStage::add_nodes, nb::arg("id").none(), nb::arg("labels"),
             nb::arg("label_column").none(), nb::arg("properties"), nb::arg("row_base"),
             nb::arg("rows"))
        .def("add_edges", &BulkImportStage::add_edges, nb::arg("source"), nb::arg("target"),
             nb::arg("type").none(), nb::arg("type_column").none(), nb::arg("properties"),
             nb::arg("row_base"))
        .def("expect", &BulkImportStage::expect, nb::arg("node_rows"), nb::arg("node_cells"),
             nb::arg("edge_rows"), nb::arg("edge_cells"))
        .def("commit", &BulkImportStage::commit);
}

}  // namespace korvane::python
