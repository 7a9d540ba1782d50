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
    return out;
}

}  // namespace korvane
