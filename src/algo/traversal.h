// Traversals, components and topological order. The graph is read as directed along out-edges
// in adjacency order; whole-graph walks go through the nodes in node-set order. Every search
// uses explicit stacks or queues, never recursion.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "algo/graph_snapshot.h"

namespace korvane::algo {

// Discovery order, start first; empty when start is not a node.
std::vector<NodeId> bfs(const GraphSource& source, NodeId start);
// Layer i holds the nodes at hop distance i; never ends with an empty layer.
std::vector<std::vector<NodeId>> bfs_layers(const GraphSource& source, NodeId start);
// Post-order (finish order); start is last.
std::vector<NodeId> dfs(const GraphSource& source, NodeId start);
// Post-orders of one search per not-yet-discovered root, concatenated in root order. Each
// search has its own marks, so a node finished earlier can appear again.
std::vector<NodeId> dfs_all(const GraphSource& source);

// Weakly connected components numbered 0..k-1 by their first node in node-set order.
NodeValues<uint64_t> connected_components(const GraphSource& source);
uint64_t connected_component_count(const GraphSource& source);
// Tarjan's components numbered in completion order: a component gets its number before every
// component with an edge into it.
NodeValues<uint64_t> strongly_connected_components(const GraphSource& source);

// Kahn's order with a last-in-first-out work list; absent when the graph has a cycle.
std::optional<std::vector<NodeId>> topological_sort(const GraphSource& source);
bool is_dag(const GraphSource& source);

}  // namespace korvane::algo
