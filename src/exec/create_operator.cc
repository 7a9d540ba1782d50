/*
 * Runs CREATE over input rows that are fully buffered in EagerRows before the first creation,
 * handing out one buffered chunk per call. For each chunk, every node and edge property expression
 * is first evaluated over the whole chunk. Then, row by row, the input columns are copied, each
 * node is created through the WriteSet, memory is checked, and each edge is created between input
 * endpoints or new ones. row_properties drops null values and refuses maps, paths, entities and
 * nested lists.
 */
#include "exec/create_operator.h"

#include "common/query_memory.h"
#include "engine/write_set.h"
#include "exec/error_position.h"
#include "storage/read_view.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

namespace {

// Example: 5, 'a' and [1, 'a'] are storable; [[1]], {k: 1} and a node are refused.
bool storable(const Value& value) {
    if (value.is_map() || value.is_path() || value.is_entity()) return false;
    if (!value.is_list()) return true;
    for (const auto& item : value.list_unchecked()) {
        if (item.is_list() || item.is_map() || item.is_path() || item.is_entity()) return false;
    }
    return true;
}

}  // namespace

Status CreateOperator::evaluate(const PropertyExprs& properties,
                                std::vector<std::vector<Cell>>& values) {
    // One cell vector per property, later read by live-row index `i` in row_properties.
    values.resize(properties.size());
    for (size_t p = 0; p < properties.size(); ++p) {
        if (auto ok = evaluator_.evaluate(properties[p].second, input_chunk_, values[p]); !ok) {
            return ok;
        }
    }
    return {};
}

Result<std::vector<std::pair<std::string, Value>>> CreateOperator::row_properties(
    const PropertyExprs& properties, std::vector<std::vector<Cell>>& values, size_t i) {
    std::vector<std::pair<std::string, Value>> out;
    out.reserve(properties.size());
    for (size_t p = 0; p < properties.size(); ++p) {
        Cell& cell = values[p][i];
        if (!cell || cell->is_null()) continue;  // a null property is not stored
        if (!storable(*cell)) {
            return fail(positioned(Error::type_mismatch("a property value (a number, string, "
                                                        "boolean, temporal, bytes, or a list "
                                                        "of those)",
                                                        cell->debug_text()),
                                   properties[p].second.span));
        }
        // The value is moved out of the cell, so each row's cells are consumed once.
        out.emplace_back(properties[p].first, std::move(*cell));
    }
    return out;
}

Result<bool> CreateOperator::next(DataChunk& chunk) {
    // The clauses before this one finish reading before anything is created.
    if (!rows_.filled()) {
        if (auto ok = rows_.fill(*input_); !ok) return fail(ok.error());
    }
    // Once the buffered chunks run out, false ends the stream.
    if (!rows_.next(input_chunk_)) return false;
    const size_t rows = input_chunk_.row_count();
    // Evaluating up front means an expression error stops the chunk before any of its rows creates
    // anything.
    std::vector<std::vector<std::vector<Cell>>> node_values(nodes_.size());
    for (size_t n = 0; n < nodes_.size(); ++n) {
        if (auto ok = evaluate(nodes_[n].properties, node_values[n]); !ok) return fail(ok.error());
    }
    std::vector<std::vector<std::vector<Cell>>> edge_values(edges_.size());
    for (size_t e = 0; e < edges_.size(); ++e) {
        if (auto ok = evaluate(edges_[e].properties, edge_values[e]); !ok) return fail(ok.error());
    }
    chunk.reset(output_types_, rows);
    const size_t copied = input_chunk_.column_count();
    // Ids of the current row's new nodes, indexed like nodes_, so that edges can refer to them.
    std::vector<uint64_t> created(nodes_.size());
    for (size_t i = 0; i < rows; ++i) {
        const size_t row = input_chunk_.row(i);
        for (size_t c = 0; c < copied; ++c) {
            chunk.column(c).push_from(input_chunk_.column(c), row);
        }
        for (size_t n = 0; n < nodes_.size(); ++n) {
            auto properties = row_properties(nodes_[n].properties, node_values[n], i);
            if (!properties) return fail(properties.error());
            created[n] = context_.writes
                             .create_node(context_.store, nodes_[n].labels, std::move(*properties))
                             .value;
            // New node columns follow the copied input columns, at copied + n.
            chunk.column(copied + n).push_raw(created[n]);
        }
        // Creating a node cannot refuse; the row's nodes may have passed the memory budget.
        if (auto ok = check_query_memory(0); !ok) return fail(ok.error());
        // An end is an input column or a node created just now.
        auto end_id = [&](size_t column) -> std::optional<uint64_t> {
            // Example: with 3 copied columns, column 4 names created[1], the row's second new
            // node.
            if (column >= copied) return created[column - copied];
            return input_chunk_.column(column).get_id(row);
        };
        for (size_t e = 0; e < edges_.size(); ++e) {
            const EdgeToCreate& edge = edges_[e];
            auto from = end_id(edge.from_column);
            auto to = end_id(edge.to_column);
            // An end without an id, such as a null input value, refuses the whole statement.
            if (!from || !to) {
                return fail(Error::invalid_value(
                    "Failed to create relationship: one of its end nodes is missing (null)"));
            }
            auto properties = row_properties(edge.properties, edge_values[e], i);
            if (!properties) return fail(properties.error());
            KeyedProperties keyed;
            // Edge property keys are resolved to store key ids here, while node properties are
            // handed over by name.
            for (auto& [key, value] : *properties) {
                keyed.emplace_back(context_.store.property_key_id(key), std::move(value));
            }
            auto id = context_.writes.create_edge(context_.view, context_.store, NodeId{*from},
                                                  NodeId{*to}, context_.store.edge_type_id(edge.type),
                                                  std::move(keyed));
            // Edge creation returns a Result and can fail, unlike node creation.
            if (!id) return fail(id.error());
            // Edge ids come after all node columns, in edges_ order.
            chunk.column(copied + nodes_.size() + e).push_raw(id->value);
        }
    }
    // The output has one physical row per live input row and no selection.
    chunk.set_count(rows);
    return true;
}

}  // namespace korvane::exec
