#include "exec/walk_region.h"

#include <cstdint>

#include <boost/unordered/unordered_flat_map.hpp>

namespace korvane::exec {

namespace {

// The nodes within `limit` steps of `start` (all it reaches when unbounded), in the order
// found; each maps to its position.
boost::unordered_flat_map<uint64_t, size_t> region_nodes(const ReadView& view,
                                                          const WalkShape& shape, NodeId start,
                                                          int64_t limit,
                                                          std::vector<NodeId>& order) {
    boost::unordered_flat_map<uint64_t, size_t> position;
    position.emplace(start.value, 0);
    order.assign(1, start);
    size_t level_begin = 0;
    for (int64_t depth = 0; depth < limit; ++depth) {
        const size_t level_end = order.size();
        if (level_begin == level_end) break;
        for (size_t i = level_begin; i < level_end; ++i) {
            shape.for_each_step(view, order[i], [&](EdgeId, NodeId next) {
                if (position.emplace(next.value, order.size()).second) order.push_back(next);
            });
        }
        level_begin = level_end;
    }
    return position;
}

}  // namespace

bool walks_cannot_repeat_edges(const ReadView& view, const WalkShape& shape, NodeId start) {
    if (shape.matcher.direction == Direction::Both) return false;
    if (shape.upper && *shape.upper < 2) return true;
    const int64_t limit = shape.upper ? *shape.upper - 2 : INT64_MAX;
    std::vector<NodeId> order;
    const auto position = region_nodes(view, shape, start, limit, order);
    // Peel nodes no region edge enters: all of them go exactly when the edges leaving the
    // region's nodes form no cycle. Edges into nodes outside the region cannot close one.
    std::vector<uint32_t> entering(order.size(), 0);
    for (NodeId node : order) {
        shape.for_each_step(view, node, [&](EdgeId, NodeId next) {
            if (auto it = position.find(next.value); it != position.end()) ++entering[it->second];
        });
    }
    std::vector<size_t> ready;
    for (size_t i = 0; i < order.size(); ++i) {
        if (entering[i] == 0) ready.push_back(i);
    }
    size_t peeled = 0;
    while (!ready.empty()) {
        const size_t i = ready.back();
        ready.pop_back();
        ++peeled;
        shape.for_each_step(view, order[i], [&](EdgeId, NodeId next) {
            auto it = position.find(next.value);
            if (it != position.end() && --entering[it->second] == 0) ready.push_back(it->second);
        });
    }
    return peeled == order.size();
}

}  // namespace korvane::exec
