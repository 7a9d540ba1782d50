// Maximum flow (Edmonds-Karp) and minimum-cost maximum flow (successive shortest paths with
// Bellman-Ford), following edge direction. Capacities follow extract_weight (default 1.0),
// costs extract_cost (default 0.0). Parallel edges merge into one arc per ordered node pair.
#pragma once

#include <optional>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"

namespace korvane::algo {

// Residual capacities at or below this count as saturated; smaller flows are not reported.
inline constexpr double kFlowTolerance = 1e-9;

struct FlowEdge {
    NodeId source;
    NodeId target;
    double flow = 0.0;
};

struct CostFlowEdge {
    NodeId source;
    NodeId target;
    double flow = 0.0;
    double cost = 0.0;  // per unit
};

struct MaxFlowResult {
    std::vector<FlowEdge> flow_edges;
    double max_flow = 0.0;
};

struct MinCostFlowResult {
    std::vector<CostFlowEdge> flow_edges;
    double max_flow = 0.0;
    double total_cost = 0.0;
};

// Absent when the source or the sink is not a node.
std::optional<MaxFlowResult> max_flow(const GraphSource& source, NodeId from, NodeId to,
                                      PropertyName capacity);
std::optional<MinCostFlowResult> min_cost_max_flow(const GraphSource& source, NodeId from,
                                                   NodeId to, PropertyName capacity,
                                                   PropertyName cost);

}  // namespace korvane::algo
