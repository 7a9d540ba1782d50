#include "engine/result_entities.h"

#include <boost/unordered/unordered_flat_set.hpp>

namespace korvane {
namespace {

std::vector<size_t> columns_of_kind(const QueryResult& result, LogicalType::Kind kind) {
    std::vector<size_t> positions;
    for (size_t c = 0; c < result.column_types.size(); ++c) {
        if (result.column_types[c].kind() == kind) positions.push_back(c);
    }
    return positions;
}

// Calls f(id) for each distinct integer found in the given columns, first occurrence first.
template <typename F>
void for_each_distinct_id(const QueryResult& result, const std::vector<size_t>& columns, F&& f) {
    if (columns.empty()) return;
    boost::unordered_flat_set<int64_t> seen;
    for (const auto& row : result.rows) {
        for (size_t c : columns) {
            if (c >= row.size() || !row[c].is_int()) continue;
            if (seen.insert(row[c].int_unchecked()).second) f(row[c].int_unchecked());
        }
    }
}

// Calls f(is_node, id) for each node and edge of the paths in the cells, lists of paths
// included (node and edge ids alternate). Nested lists are walked with a stack, not recursion.
template <typename F>
void for_each_path_member(const QueryResult& result, F&& f) {
    std::vector<const Value*> pending;
    for (const auto& row : result.rows) {
        for (const auto& cell : row) {
            pending.push_back(&cell);
            while (!pending.empty()) {
                const Value* value = pending.back();
                pending.pop_back();
                if (value->is_list()) {
                    for (const auto& item : value->list_unchecked()) pending.push_back(&item);
                    continue;
                }
                if (!value->is_path()) continue;
                const auto& items = value->path_unchecked();
                for (size_t i = 0; i < items.size(); ++i) f(i % 2 == 0, items[i].int_unchecked());
            }
        }
    }
}

}  // namespace

ResultEntities extract_entities(const QueryResult& result, const ReadView& view) {
    ResultEntities out;
    for_each_distinct_id(result, columns_of_kind(result, LogicalType::Kind::Node), [&](int64_t id) {
        if (auto node = view.node(NodeId{static_cast<uint64_t>(id)})) {
            out.nodes.push_back(std::move(*node));
        }
    });
    for_each_distinct_id(result, columns_of_kind(result, LogicalType::Kind::Edge), [&](int64_t id) {
        if (auto edge = view.edge_record(EdgeId{static_cast<uint64_t>(id)})) {
            out.edges.push_back(std::move(*edge));
        }
    });
    // A path's members come along, so that its nodes() and edges() can be objects too.
    boost::unordered_flat_set<int64_t> seen_nodes;
    boost::unordered_flat_set<int64_t> seen_edges;
    for (const auto& node : out.nodes) seen_nodes.insert(static_cast<int64_t>(node.id.value));
    for (const auto& edge : out.edges) seen_edges.insert(static_cast<int64_t>(edge.id.value));
    for_each_path_member(result, [&](bool is_node, int64_t id) {
        if (is_node && seen_nodes.insert(id).second) {
            if (auto node = view.node(NodeId{static_cast<uint64_t>(id)})) {
                out.nodes.push_back(std::move(*node));
            }
        } else if (!is_node && seen_edges.insert(id).second) {
            if (auto edge = view.edge_record(EdgeId{static_cast<uint64_t>(id)})) {
                out.edges.push_back(std::move(*edge));
            }
        }
    });
    return out;
}

}  // namespace korvane
