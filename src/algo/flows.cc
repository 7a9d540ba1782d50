#include "algo/flows.h"

#include <limits>

#include "algo/residual_network.h"

namespace korvane::algo {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr uint32_t kNoArc = UINT32_MAX;

// Breadth-first search over unsaturated arcs; parent_arc[v] is the arc that reached v.
bool find_augmenting_path(const ResidualNetwork& net, Index s, Index t,
                          std::vector<uint32_t>& parent_arc, std::vector<Index>& queue) {
    std::fill(parent_arc.begin(), parent_arc.end(), kNoArc);
    queue.clear();
    queue.push_back(s);
    // Stopping when the sink is discovered rather than dequeued keeps the same parent chain.
    for (size_t head = 0; head < queue.size(); ++head) {
        Index u = queue[head];
        for (size_t a = net.offsets[u]; a < net.offsets[u + 1]; ++a) {
            Index v = net.head[a];
            if (v == s || parent_arc[v] != kNoArc || net.residual[a] <= kFlowTolerance) continue;
            parent_arc[v] = static_cast<uint32_t>(a);
            if (v == t) return true;
            queue.push_back(v);
        }
    }
    return false;
}

// Bottleneck along the parent chain from t back to s, then pushes it; returns the amount.
// Absent when the chain does not reach s within n steps (a negative-cost cycle in the parents).
std::optional<double> augment(ResidualNetwork& net, Index s, Index t,
                              const std::vector<uint32_t>& parent_arc) {
    double bottleneck = kInfinity;
    size_t steps = 0;
    for (Index v = t; v != s; v = net.head[net.twin[parent_arc[v]]]) {
        if (parent_arc[v] == kNoArc || ++steps > net.node_count()) return std::nullopt;
        bottleneck = std::min(bottleneck, net.residual[parent_arc[v]]);
    }
    for (Index v = t; v != s; v = net.head[net.twin[parent_arc[v]]]) {
        uint32_t arc = parent_arc[v];
        net.residual[arc] -= bottleneck;
        net.residual[net.twin[arc]] += bottleneck;
    }
    return bottleneck;
}

// Bellman-Ford over unsaturated arcs in passes over ascending node indices; fills dist and
// parent_arc. At most n passes; a pass without a change ends the search.
void cheapest_paths(const ResidualNetwork& net, Index s, std::vector<double>& dist,
                    std::vector<uint32_t>& parent_arc) {
    const size_t n = net.node_count();
    std::fill(dist.begin(), dist.end(), kInfinity);
    std::fill(parent_arc.begin(), parent_arc.end(), kNoArc);
    dist[s] = 0.0;
    for (size_t pass = 0; pass < n; ++pass) {
        bool changed = false;
        for (Index u = 0; u < n; ++u) {
            if (dist[u] == kInfinity) continue;
            for (size_t a = net.offsets[u]; a < net.offsets[u + 1]; ++a) {
                if (net.residual[a] <= kFlowTolerance) continue;
                Index v = net.head[a];
                if (v == u) continue;  // a self-loop lies on no path
                double candidate = dist[u] + net.cost[a];
                if (candidate < dist[v]) {
                    dist[v] = candidate;
                    parent_arc[v] = static_cast<uint32_t>(a);
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
}

// Calls emit(u, v, arc, flow) for every capacity arc carrying more than the tolerance.
template <typename Emit>
void for_each_flow(const ResidualNetwork& net, Emit emit) {
    for (Index u = 0; u < net.node_count(); ++u) {
        for (size_t a = net.offsets[u]; a < net.offsets[u + 1]; ++a) {
            double flow = net.capacity[a] - net.residual[a];
            if (flow > kFlowTolerance) emit(u, net.head[a], a, flow);
        }
    }
}

}  // namespace

std::optional<MaxFlowResult> max_flow(const GraphSource& source, NodeId from, NodeId to,
                                      PropertyName capacity) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(from);
    Index t = g.index_of(to);
    if (s == kNoIndex || t == kNoIndex) return std::nullopt;
    MaxFlowResult result;
    if (s == t) return result;
    ResidualNetwork net = ResidualNetwork::build(g, gather_weights(source, g, capacity), {});
    std::vector<uint32_t> parent_arc(g.node_count());
    std::vector<Index> queue;
    while (find_augmenting_path(net, s, t, parent_arc, queue)) {
        result.max_flow += *augment(net, s, t, parent_arc);
    }
    for_each_flow(net, [&](Index u, Index v, size_t, double flow) {
        result.flow_edges.push_back({g.node(u), g.node(v), flow});
    });
    return result;
}

std::optional<MinCostFlowResult> min_cost_max_flow(const GraphSource& source, NodeId from,
                                                   NodeId to, PropertyName capacity,
                                                   PropertyName cost) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(from);
    Index t = g.index_of(to);
    if (s == kNoIndex || t == kNoIndex) return std::nullopt;
    MinCostFlowResult result;
    if (s == t) return result;
    ResidualNetwork net = ResidualNetwork::build(g, gather_weights(source, g, capacity),
                                                 gather_edge_numbers(source, g, cost, 0.0));
    std::vector<double> dist(g.node_count());
    std::vector<uint32_t> parent_arc(g.node_count());
    while (true) {
        cheapest_paths(net, s, dist, parent_arc);
        if (dist[t] == kInfinity) break;
        std::optional<double> augmented = augment(net, s, t, parent_arc);
        if (!augmented) break;
        double pushed = *augmented;
        result.total_cost += dist[t] * pushed;
        result.max_flow += pushed;
    }
    for_each_flow(net, [&](Index u, Index v, size_t arc, double flow) {
        result.flow_edges.push_back({g.node(u), g.node(v), flow, net.cost[arc]});
    });
    return result;
}

}  // namespace korvane::algo
