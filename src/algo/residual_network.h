// ResidualNetwork: one arc per ordered node pair that carries capacity, plus a reverse arc for
// each pair that has none, grouped by tail. Arc (u, v) and arc (v, u) are each other's twins;
// an opposite real edge keeps its own capacity and cost in its arc.
#pragma once

#include <vector>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct ResidualNetwork {
    std::vector<size_t> offsets;  // arcs of u: [offsets[u], offsets[u + 1])
    std::vector<Index> head;
    std::vector<uint32_t> twin;
    std::vector<double> capacity;  // summed over parallel edges; 0.0 for pure reverse arcs
    std::vector<double> residual;
    std::vector<double> cost;  // last parallel edge wins; a pure reverse arc gets -cost(twin)

    // capacities and costs hold one number per snapshot slot; costs may be empty.
    static ResidualNetwork build(const GraphSnapshot& g, const std::vector<double>& capacities,
                                 const std::vector<double>& costs);
    size_t node_count() const { return offsets.size() - 1; }
};

}  // namespace korvane::algo
