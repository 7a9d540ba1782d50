/*
 * Builds the residual network for flow algorithms from a snapshot: parallel edges first merge into
 * one forward arc per ordered node pair, then every forward arc gets a reverse arc, reusing an
 * opposite forward arc where one exists. Each arc records its twin, the arc that carries its flow
 * back, and residual starts as a copy of capacity.
 */
#include "algo/residual_network.h"

namespace korvane::algo {

namespace {

// Forward arcs: parallel edges of u merged per target, in first-occurrence order.
struct ForwardArcs {
    std::vector<size_t> offsets;
    std::vector<Index> head;
    std::vector<double> capacity;
    std::vector<double> cost;
};

ForwardArcs merge_parallel_edges(const GraphSnapshot& g, const std::vector<double>& capacities,
                                 const std::vector<double>& costs) {
    const size_t n = g.node_count();
    ForwardArcs f;
    f.offsets.assign(n + 1, 0);
    std::vector<Index> owner(n, kNoIndex);
    std::vector<size_t> arc_of(n, 0);
    for (Index u = 0; u < n; ++u) {
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            Index v = g.target(s);
            // owner[v] remembers the last row that opened an arc to v; rows go up, so a mismatch
            // means this is u's first edge to v. Parallel capacities add up, while the cost ends
            // as that of the last edge in slot order, or 0 without costs.
            if (owner[v] != u) {
                owner[v] = u;
                arc_of[v] = f.head.size();
                f.head.push_back(v);
                f.capacity.push_back(0.0);
                f.cost.push_back(0.0);
            }
            f.capacity[arc_of[v]] += capacities[s];
            if (!costs.empty()) f.cost[arc_of[v]] = costs[s];
        }
        f.offsets[u + 1] = f.head.size();
    }
    return f;
}

}  // namespace

ResidualNetwork ResidualNetwork::build(const GraphSnapshot& g,
                                       const std::vector<double>& capacities,
                                       const std::vector<double>& costs) {
    const size_t n = g.node_count();
    ForwardArcs f = merge_parallel_edges(g, capacities, costs);
    const size_t forward_count = f.head.size();
    std::vector<Index> tail(forward_count);
    for (Index u = 0; u < n; ++u) {
        for (size_t a = f.offsets[u]; a < f.offsets[u + 1]; ++a) tail[a] = u;
    }
    // Requests: every forward arc (u, v), then a reverse request (v, u) for each. Grouped by
    // tail with forward arcs first, so a reverse request meeting an existing arc merges into it.
    std::vector<size_t> count(n + 1, 0);
    // Each forward arc makes one request at its tail and one at its head.
    for (size_t a = 0; a < forward_count; ++a) {
        ++count[tail[a] + 1];
        ++count[f.head[a] + 1];
    }
    for (size_t i = 0; i < n; ++i) count[i + 1] += count[i];
    std::vector<size_t> cursor(count.begin(), count.end() - 1);
    std::vector<size_t> request(2 * forward_count);  // 2a: forward arc a, 2a+1: reverse of a
    for (size_t a = 0; a < forward_count; ++a) request[cursor[tail[a]]++] = 2 * a;
    // Reverse requests are placed after every forward request, so within a row forward arcs come
    // first and a reverse request to the same neighbour merges into them.
    for (size_t a = 0; a < forward_count; ++a) request[cursor[f.head[a]]++] = 2 * a + 1;

    ResidualNetwork net;
    net.offsets.assign(n + 1, 0);
    std::vector<uint32_t> arc_of_request(2 * forward_count);
    std::vector<Index> owner(n, kNoIndex);
    std::vector<uint32_t> arc_to(n, 0);
    for (Index u = 0; u < n; ++u) {
        for (size_t r = count[u]; r < count[u + 1]; ++r) {
            size_t a = request[r] / 2;
            bool forward = request[r] % 2 == 0;
            Index v = forward ? f.head[a] : tail[a];
            if (owner[v] != u) {
                owner[v] = u;
                arc_to[v] = static_cast<uint32_t>(net.head.size());
                net.head.push_back(v);
                // A reverse arc created here starts with no capacity and the negated cost; a
                // reverse request merged into an existing forward arc leaves that arc's capacity
                // and cost as they are.
                net.capacity.push_back(forward ? f.capacity[a] : 0.0);
                net.cost.push_back(forward ? f.cost[a] : -f.cost[a]);
            }
            arc_of_request[request[r]] = arc_to[v];
        }
        net.offsets[u + 1] = net.head.size();
    }
    net.twin.resize(net.head.size());
    for (size_t a = 0; a < forward_count; ++a) {
        uint32_t forward_arc = arc_of_request[2 * a];
        uint32_t reverse_arc = arc_of_request[2 * a + 1];
        // Example: with u→v and v→u both present, arc u→v also serves as the reverse of v→u, so
        // the two become each other's twins; a self-loop's two requests merge into one arc that is
        // its own twin.
        net.twin[forward_arc] = reverse_arc;
        net.twin[reverse_arc] = forward_arc;
    }
    net.residual = net.capacity;
    return net;
}

}  // namespace korvane::algo
