/*
 * Implements MERGE. On its first next() call it drains the input, or uses a single empty row when
 * there is no input. For each row it finds every way the node-edge-node chain pattern already
 * exists, and creates the unbound part of the pattern when none does. Property values are
 * evaluated once per input chunk into RowValues, indexed by property and then by live row, and are
 * shared by index lookup, matching and creation. Each match or creation appends one output row and
 * runs the on_match_ or on_create_ items on it. Later calls hand out the buffered output chunks in
 * order.
 */
#include "exec/merge_operator.h"

#include <algorithm>

#include "common/query_memory.h"
#include "engine/write_set.h"
#include "exec/value_ops.h"
#include "exec/error_position.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::exec {

namespace {

// Wraps a message as an execution query error and leaves the remaining fields empty.
Error merge_error(std::string message) {
    return Error::query(QueryError{QueryErrorKind::Execution, std::move(message), {}, {}, {}});
}

// Candidates for an unbound first node from a property index on its first label and one of
// its properties, plus every node the writer changed or created (the index holds committed
// values); false when no index applies. The caller checks each candidate.
template <typename Values>
bool indexed_candidates(const ExecContext& context, const MergeNode& node, const Values& values,
                        size_t live, std::vector<NodeId>& out) {
    if (node.labels.empty()) return false;
    const IndexCatalog& catalog = context.store.property_indexes();
    if (catalog.indexes().empty()) return false;
    const auto label = context.store.label_text(node.labels[0]);
    for (size_t v = 0; v < node.properties.size(); ++v) {
        const CatalogIndex* index = catalog.find_on(false, label.view(), node.properties[v].first);
        // An index whose built_epoch is later than the view's snapshot is skipped.
        if (!index || context.view.snapshot() < index->built_epoch) continue;
        std::vector<uint64_t> ids;
        // v indexes RowValues directly, which is correct because the first node's values come
        // first in the layout. Only the first property with a usable index is looked up.
        index->index.equal(*values[v][live], ids);
        if (const TxOverlay* overlay = context.view.overlay()) {
            overlay->for_each_node_entry([&](NodeId id, const OverlayNode&) { ids.push_back(id.value); });
        }
        // Sorting and deduplicating keep a node that is both indexed and in the overlay from
        // becoming a candidate twice.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (uint64_t id : ids) out.push_back(NodeId{id});
        return true;
    }
    return false;
}

}  // namespace

// Lets the next call merge again from the input. output_ is dropped, including chunks already
// handed out.
void MergeOperator::reset() {
    if (input_) input_->reset();
    output_.clear();
    next_output_ = 0;
    executed_ = false;
}

Result<bool> MergeOperator::next(DataChunk& chunk) {
    if (!executed_) {
        // Set before merging, so a call made after an error does not merge again; it only hands
        // out whatever output was already buffered.
        executed_ = true;
        if (!input_) {
            // With no input, one row with no columns makes the pattern merge exactly once.
            DataChunk one;
            one.reset({}, 1);
            one.set_count(1);
            if (auto ok = merge_chunk(one); !ok) return fail(ok.error());
        } else {
            EagerRows rows;
            // All input is read before the first row is merged.
            if (auto ok = rows.fill(*input_); !ok) return fail(ok.error());
            for (const DataChunk& input : rows.chunks()) {
                if (auto ok = merge_chunk(input); !ok) return fail(ok.error());
            }
        }
    }
    if (next_output_ >= output_.size()) return false;
    // Chunks are moved out, so each one is handed out only once.
    chunk = std::move(output_[next_output_++]);
    return true;
}

// Values are laid out node by node, then edge by edge, in the order of their properties.
Status MergeOperator::evaluate_values(const DataChunk& input, RowValues& values) {
    // values ends with one entry per property expression, each holding one Cell per live input
    // row. A null in any row fails the whole chunk before any of its rows is merged.
    values.clear();
    auto add = [&](uint32_t key, const PhysicalExpr& expr, const char* what) -> Status {
        std::vector<Cell> cells;
        if (auto ok = evaluator_.evaluate(expr, input, cells); !ok) return ok;
        for (const Cell& cell : cells) {
            if (!cell || cell->is_null()) {
                return fail(merge_error(std::string("Cannot merge ") + what +
                                        " using null property value for " +
                                        std::string(context_.store.property_key_text(key).view())));
            }
            if (auto ok = check_property_value(*cell); !ok) {
                // Errors from check_property_value are tagged with the source position of the
                // expression.
                return fail(positioned(std::move(ok.error()), expr.span));
            }
        }
        values.push_back(std::move(cells));
        return {};
    };
    for (const MergeNode& node : pattern_.nodes) {
        for (const auto& [key, expr] : node.properties) {
            if (auto ok = add(key, expr, "node"); !ok) return ok;
        }
    }
    for (const MergeEdge& edge : pattern_.edges) {
        for (const auto& [key, expr] : edge.properties) {
            if (auto ok = add(key, expr, "relationship"); !ok) return ok;
        }
    }
    return {};
}

Status MergeOperator::merge_chunk(const DataChunk& input) {
    RowValues values;
    if (auto ok = evaluate_values(input, values); !ok) return ok;
    for (size_t i = 0; i < input.row_count(); ++i) {
        // The physical row is used to read columns; the live index i selects the row's entry in
        // values.
        if (auto ok = merge_row(input, input.row(i), i, values); !ok) return ok;
    }
    return {};
}

namespace {

// Index of the first value of node `index` (or, past the nodes, of an edge) in RowValues.
size_t value_offset(const MergePattern& pattern, size_t node_index, size_t edge_index) {
    // Example: nodes with 2 and 1 properties and edges with 3 and 2 give node 1 offset 2, edge 0
    // offset 3 and edge 1 offset 6. A node_index equal to nodes.size() selects the edge part.
    size_t offset = 0;
    for (size_t i = 0; i < node_index && i < pattern.nodes.size(); ++i) {
        offset += pattern.nodes[i].properties.size();
    }
    if (node_index < pattern.nodes.size()) return offset;
    for (size_t j = 0; j < edge_index; ++j) offset += pattern.edges[j].properties.size();
    return offset;
}

}  // namespace

bool MergeOperator::node_matches(NodeId id, size_t index, size_t live,
                                 const RowValues& values) const {
    const ReadView& view = context_.view;
    const MergeNode& node = pattern_.nodes[index];
    // The node must exist in the view, carry every label of the pattern node, and hold each
    // pattern property with a value equal under values_equal. A missing property fails the match.
    if (!view.has_node(id)) return false;
    for (uint32_t label : node.labels) {
        if (!view.node_has_label(id, label)) return false;
    }
    size_t v = value_offset(pattern_, index, 0);
    for (const auto& [key, expr] : node.properties) {
        const Value* stored = view.node_property(id, key);
        if (!stored || !values_equal(*stored, *values[v++][live])) return false;
    }
    return true;
}

void MergeOperator::extend(Binding& binding, size_t edge_index, size_t live,
                           const RowValues& values, std::vector<Binding>& out) const {
    // All edges placed: the binding is one complete match.
    if (edge_index == pattern_.edges.size()) {
        out.push_back(binding);
        return;
    }
    const ReadView& view = context_.view;
    const MergeEdge& edge = pattern_.edges[edge_index];
    const MergeNode& next = pattern_.nodes[edge_index + 1];
    // Edge edge_index links pattern nodes edge_index and edge_index + 1.
    const size_t first_value = value_offset(pattern_, pattern_.nodes.size(), edge_index);
    std::vector<std::pair<EdgeId, NodeId>> steps;
    // Steps are collected first, so the checks and the recursion run outside the view's callback.
    view.for_each_edge(NodeId{binding.nodes[edge_index]}, edge.direction,
                       [&](EdgeId id, NodeId neighbour) { steps.emplace_back(id, neighbour); });
    std::vector<uint64_t> seen;
    for (auto [id, neighbour] : steps) {
        // An undirected self-loop is listed twice but matches once; no edge twice per binding.
        if (std::find(seen.begin(), seen.end(), id.value) != seen.end()) continue;
        seen.push_back(id.value);
        if (std::find(binding.edges.begin(), binding.edges.end(), id.value) != binding.edges.end()) {
            continue;
        }
        const EdgeSlot* ends = view.edge(id);
        // The edge must exist, have exactly the pattern type, and store every pattern property
        // with an equal value.
        if (!ends || ends->type_id != edge.type) continue;
        bool equal = true;
        size_t v = first_value;
        for (const auto& [key, expr] : edge.properties) {
            const Value* stored = view.edge_property(id, key);
            equal = equal && stored && values_equal(*stored, *values[v][live]);
            ++v;
        }
        if (!equal) continue;
        // A bound next node must be the neighbour itself; an unbound one must pass node_matches.
        if (next.bound_column ? binding.nodes[edge_index + 1] != neighbour.value
                              : !node_matches(neighbour, edge_index + 1, live, values)) {
            continue;
        }
        // Each step extends a copy, so sibling branches keep the shorter binding.
        Binding longer = binding;
        longer.edges.push_back(id.value);
        if (!next.bound_column) longer.nodes[edge_index + 1] = neighbour.value;
        extend(longer, edge_index + 1, live, values, out);
    }
}

std::vector<MergeOperator::Binding> MergeOperator::find_matches(const DataChunk& input, size_t row,
                                                                size_t live,
                                                                const RowValues& values) const {
    Binding start;
    for (const MergeNode& node : pattern_.nodes) {
        // Unbound positions start at 0 and are filled as the search places nodes. Bound ids can be
        // dereferenced because merge_row has already rejected rows whose bound nodes are null.
        start.nodes.push_back(node.bound_column ? *input.column(*node.bound_column).get_id(row) : 0);
    }
    std::vector<Binding> out;
    const MergeNode& first = pattern_.nodes[0];
    // A bound first node is used as it is, with no label or property check.
    if (first.bound_column) {
        extend(start, 0, live, values, out);
        return out;
    }
    std::vector<NodeId> candidates;
    auto add = [&](NodeId id) { candidates.push_back(id); };
    // Candidates from an index include overlay nodes that may not fit, so every candidate still
    // goes through node_matches below.
    if (indexed_candidates(context_, first, values, live, candidates)) {
        // found through an index
    } else if (first.labels.empty()) {
        context_.view.for_each_node(add);
    } else {
        // Without an index, a labelled first node scans only the nodes with its first label;
        // node_matches checks the other labels.
        context_.view.for_each_node_with_label(first.labels[0], add);
    }
    for (NodeId id : candidates) {
        if (!node_matches(id, 0, live, values)) continue;
        // start is reused across candidates, since extend copies it before filling later
        // positions.
        start.nodes[0] = id.value;
        extend(start, 0, live, values, out);
    }
    return out;
}

Result<MergeOperator::Binding> MergeOperator::create(const DataChunk& input, size_t row,
                                                     size_t live, const RowValues& values) {
    Binding binding;
    // v walks values node by node, then edge by edge, in the order evaluate_values laid them out.
    size_t v = 0;
    for (const MergeNode& node : pattern_.nodes) {
        if (node.bound_column) {
            binding.nodes.push_back(*input.column(*node.bound_column).get_id(row));
            continue;
        }
        KeyedProperties properties;
        for (const auto& [key, expr] : node.properties) properties.emplace_back(key, *values[v++][live]);
        binding.nodes.push_back(
            context_.writes.create_node(context_.store, node.labels, std::move(properties)).value);
        // Memory use is checked after each created node, and creation stops on failure.
        if (auto ok = check_query_memory(0); !ok) return std::unexpected(ok.error());
    }
    for (size_t j = 0; j < pattern_.edges.size(); ++j) {
        const MergeEdge& edge = pattern_.edges[j];
        KeyedProperties properties;
        for (const auto& [key, expr] : edge.properties) properties.emplace_back(key, *values[v++][live]);
        NodeId left{binding.nodes[j]}, right{binding.nodes[j + 1]};
        // Edges are created from left to right node, so an incoming pattern edge swaps its ends.
        if (edge.direction == Direction::Incoming) std::swap(left, right);
        auto id = context_.writes.create_edge(context_.view, context_.store, left, right, edge.type,
                                              std::move(properties));
        // A failed edge creation returns its error; nodes created before it are not removed here.
        if (!id) return std::unexpected(id.error());
        binding.edges.push_back(id->value);
    }
    return binding;
}

Status MergeOperator::merge_row(const DataChunk& input, size_t row, size_t live,
                                const RowValues& values) {
    for (const MergeNode& node : pattern_.nodes) {
        // A null bound node can be neither matched nor created on, so the row fails.
        if (node.bound_column && !input.column(*node.bound_column).get_id(row)) {
            return fail(merge_error("Cannot merge a pattern whose bound node is null"));
        }
    }
    std::vector<Binding> matches = find_matches(input, row, live, values);
    // No existing match: the unbound part of the pattern is created once and emitted with the
    // on-create items.
    if (matches.empty()) {
        auto created = create(input, row, live, values);
        if (!created) return fail(created.error());
        return emit(input, row, *created, on_create_);
    }
    // Each match yields its own output row and runs the on-match items for it.
    for (const Binding& binding : matches) {
        if (auto ok = emit(input, row, binding, on_match_); !ok) return ok;
    }
    return {};
}

Status MergeOperator::emit(const DataChunk& input, size_t row, const Binding& binding,
                           const std::vector<SetItem>& items) {
    // Rows go into the last buffered chunk; a new chunk is opened when there is none or the last
    // one is full.
    if (output_.empty() || output_.back().count() >= kChunkCapacity) {
        output_.emplace_back();
        output_.back().reset(output_types_);
    }
    DataChunk& out = output_.back();
    const size_t copied = input.column_count();
    for (size_t c = 0; c < copied && c < out.column_count(); ++c) {
        out.column(c).push_from(input.column(c), row);
    }
    // The input columns are followed by the ids of the unbound nodes in pattern order, then every
    // edge id. Bound nodes are already among the input columns.
    size_t c = copied;
    for (size_t i = 0; i < pattern_.nodes.size(); ++i) {
        if (!pattern_.nodes[i].bound_column && c < out.column_count()) {
            out.column(c++).push_raw(binding.nodes[i]);
        }
    }
    for (uint64_t edge : binding.edges) {
        if (c < out.column_count()) out.column(c++).push_raw(edge);
    }
    out.set_count(out.count() + 1);
    if (items.empty()) return {};
    // The items see this row alone.
    DataChunk single;
    single.reset(output_types_, 1);
    // The emitted row is copied into a one-row chunk, which is what apply_set_items receives.
    single.append_row(out, out.count() - 1);
    return apply_set_items(context_, evaluator_, items, single);
}

}  // namespace korvane::exec
