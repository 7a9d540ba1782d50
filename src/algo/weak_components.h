// WeakComponents: the weak components of one shape of a compact graph, kept with the graph.
// A later shape reached by creating nodes and edges, or by deleting edges the union-find did
// not need (edges outside the spanning forest it found), is followed by uniting only the new
// edges; any other change computes them anew.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct WeakComponents {
    uint64_t stamp = 0;  // of the shape they belong to
    // root[x]: the representative of x's set, its largest index.
    std::vector<Index> root;
    // A bit per edge id, set for the edges whose union joined two sets: a spanning forest.
    // Not kept (false) when the ids spread too far for a bit each.
    std::vector<uint64_t> forest;
    bool forest_kept = true;
    // number[x]: 0..count-1 by each component's first node in node-set order, so they depend
    // on the partition only.
    std::vector<uint32_t> number;
    uint64_t count = 0;
};

// The components of g's current shape: the kept ones, kept ones brought up to date, or computed
// anew. The result is kept with g.
std::shared_ptr<const WeakComponents> weak_components(const GraphSnapshot& g);

}  // namespace korvane::algo
