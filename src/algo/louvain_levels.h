// The full Louvain method (local moving and aggregation until a level changes nothing) and
// its Leiden variant, which refines each community into well-connected parts before
// aggregating. Whole runs repeat from the partition found while modularity still rises.
#pragma once

#include <vector>

#include "algo/modularity_graph.h"

namespace korvane::algo {

// Community per node of graph, dense from 0 by first appearance.
std::vector<Index> louvain_levels(const ModularityGraph& graph, double resolution, bool leiden);

}  // namespace korvane::algo
