// Node importance scores over the directed graph: degree counts (raw and normalised),
// closeness, betweenness (Brandes, unweighted) and PageRank. Results are in node-set order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

struct DegreeCentralityResult {
    NodeValues<uint64_t> in_degree;
    NodeValues<uint64_t> out_degree;
    NodeValues<uint64_t> total_degree;
};

// Self-loops count once in each direction; parallel edges count once each.
DegreeCentralityResult degree_centrality(const GraphSource& source);
// Total degree / (n - 1); 0.0 for every node when n < 2.
NodeValues<double> degree_centrality_normalized(const GraphSource& source);
// r / sum of hop distances over the r nodes reached; with wf_improved scaled by r / (n - 1).
NodeValues<double> closeness_centrality(const GraphSource& source, bool wf_improved);
// Normalisation multiplies by 2 / ((n - 1)(n - 2)); no scores move when n < 3.
// threads: how many threads share the sources; 0 picks by size. For a given thread count the
// scores are the same on every run; counts differ only in the order of the float additions.
NodeValues<double> betweenness_centrality(const GraphSource& source, bool normalized,
                                          size_t threads = 0);
// Dangling mass is spread evenly; stops when the largest change falls below tolerance.
NodeValues<double> pagerank(const GraphSource& source, double damping, uint64_t max_iterations,
                            double tolerance);

}  // namespace korvane::algo
