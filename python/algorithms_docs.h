// Docstrings of the Algorithms class: a summary, the arguments with their defaults, and the
// result.
#pragma once

namespace korvane::python {

// Class docstring; the db.algorithms property is the one route the text gives for reaching these
// methods.
inline constexpr const char* kAlgorithmsClassDoc =
    "Python algorithms interface.\n\nProvides access to all Korvane graph algorithms through a "
    "unified API.\nAccessible via `db.algorithms` property.";

// Each method docstring below follows one layout: a one-line summary, a blank line, an Args
// section ("None." when the method takes no arguments) and a Returns section. Keep that layout
// when adding one, so help() output stays uniform.
inline constexpr const char* kBfsDoc =
    "Breadth-first search from a starting node.\n"
    "\n"
    "Args:\n"
    "    start: Node id to start from.\n"
    "\n"
    "Returns:\n"
    "    List of node ids in discovery order (empty if start does not exist).";

// The text promises post-order, so the start node comes last: for edges 1->2 and 1->3, a search
// from 1 lists 2 and 3 before ending with 1.
inline constexpr const char* kDfsDoc =
    "Depth-first search from a starting node.\n"
    "\n"
    "Args:\n"
    "    start: Node id to start from.\n"
    "\n"
    "Returns:\n"
    "    List of node ids in post-order (start last; empty if start does not exist).";

// Layer i holds the nodes i hops away, so layer 0 is the start alone and a node two hops away sits
// in the third list.
inline constexpr const char* kBfsLayersDoc =
    "BFS layers - returns nodes grouped by distance from start.\n"
    "\n"
    "Args:\n"
    "    start: Node id to start from.\n"
    "\n"
    "Returns:\n"
    "    List of layers, each a list of node ids; layer i holds the nodes i hops away.";

// Unlike kDfsDoc, the result covers every node. It runs one post-order search from each root not
// yet visited and joins the orders end to end.
inline constexpr const char* kDfsAllDoc =
    "DFS visiting all nodes in the graph.\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    List of node ids: the post-orders of one search per unvisited root, concatenated.";

// Component ids run from 0 to k-1: with 3 components the values are 0, 1 and 2, and k is the count
// that kConnectedComponentCountDoc reports.
inline constexpr const char* kConnectedComponentsDoc =
    "Find connected components (treating graph as undirected).\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    Dict mapping node id to component id (0 to k-1).";

inline constexpr const char* kConnectedComponentCountDoc =
    "Count the number of connected components.\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    Number of connected components (0 for an empty graph).";

inline constexpr const char* kStronglyConnectedComponentsDoc =
    "Find strongly connected components.\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    List of components, each a list of node ids.";

// This docstring and kIsDagDoc describe the same cycle test from two sides: None here goes with
// False there.
inline constexpr const char* kTopologicalSortDoc =
    "Topological sort of the graph.\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    List of node ids in topological order, or None if the graph has a cycle.";

inline constexpr const char* kIsDagDoc =
    "Check if the graph is a DAG.\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    True if the graph has no directed cycle, else False.";

inline constexpr const char* kDijkstraDoc =
    "Dijkstra's shortest path algorithm.\n"
    "\n"
    "Args:\n"
    "    source: Node id to start from.\n"
    "    target: Node id to reach (default None: all nodes).\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    With a target: (distance, path) or None if unreachable. Without: dict mapping node id to distance.";

// Unlike Dijkstra, target is required here. With the default heuristic every estimate is 0.0,
// which makes A* order its search as Dijkstra does.
inline constexpr const char* kAstarDoc =
    "A* shortest path algorithm.\n"
    "\n"
    "Args:\n"
    "    source: Node id to start from.\n"
    "    target: Node id to reach.\n"
    "    heuristic: Dict mapping node id to estimated distance (default None: 0.0).\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    (distance, path) or None if no path exists.";

// The result is a dict rather than a bare distance map, so callers can check has_negative_cycle
// before trusting the distances.
inline constexpr const char* kBellmanFordDoc =
    "Bellman-Ford shortest path algorithm (handles negative weights).\n"
    "\n"
    "Args:\n"
    "    source: Node id to start from.\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"distances\", \"predecessors\" and \"has_negative_cycle\".";

// Pairs with no path are left out rather than mapped to an infinite distance, so a missing key
// means unreachable.
inline constexpr const char* kFloydWarshallDoc =
    "Floyd-Warshall all-pairs shortest paths.\n"
    "\n"
    "Args:\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    Dict mapping (source id, target id) to distance, for every pair with a path.";

// With normalized=True the per-node dict becomes one float, total degree / (n - 1): a total degree
// of 6 in a 4-node graph gives 2.0.
inline constexpr const char* kDegreeCentralityDoc =
    "Compute degree centrality for all nodes.\n"
    "\n"
    "Args:\n"
    "    normalized: Divide total degrees by n - 1 (default False).\n"
    "\n"
    "Returns:\n"
    "    Without normalization: dict mapping node id to {\"in_degree\", \"out_degree\", \"total_degree\"}. With it: dict mapping node id to float.";

// Per the text, the run ends at the iteration cap or once the largest per-node change drops below
// tolerance. Neither bound may be negative.
inline constexpr const char* kPagerankDoc =
    "Compute PageRank scores.\n"
    "\n"
    "Args:\n"
    "    damping: Damping factor between 0 and 1 (default 0.85).\n"
    "    max_iterations: Maximum number of iterations, not negative (default 100).\n"
    "    tolerance: Convergence threshold on the largest change, not negative (default 1e-6).\n"
    "\n"
    "Returns:\n"
    "    Dict mapping node id to score.";

// normalized defaults to True here, unlike in kDegreeCentralityDoc. For n = 5 the scale is 2 / (4
// x 3) = 1/6.
inline constexpr const char* kBetweennessCentralityDoc =
    "Compute betweenness centrality using Brandes' algorithm.\n"
    "\n"
    "Args:\n"
    "    normalized: Scale by 2 / ((n - 1)(n - 2)) (default True).\n"
    "\n"
    "Returns:\n"
    "    Dict mapping node id to score.";

// wf_improved defaults to False, so by default no scaling for unreachable nodes is applied.
inline constexpr const char* kClosenessCentralityDoc =
    "Compute closeness centrality.\n"
    "\n"
    "Args:\n"
    "    wf_improved: Apply the Wasserman-Faust scaling for unreachable nodes (default False).\n"
    "\n"
    "Returns:\n"
    "    Dict mapping node id to score.";

// 0 is a sentinel, not zero rounds: for 50 nodes it means 10 x 50 = 500 iterations.
inline constexpr const char* kLabelPropagationDoc =
    "Detect communities using Label Propagation.\n"
    "\n"
    "Args:\n"
    "    max_iterations: Maximum number of iterations (default 100; 0 means 10 x n).\n"
    "\n"
    "Returns:\n"
    "    Dict mapping node id to community id.";

// method takes one of three strings. single_level is the default, so multilevel aggregation and
// leiden refinement run only when asked for. Weights must not be negative.
inline constexpr const char* kLouvainDoc =
    "Detect communities using Louvain algorithm.\n"
    "\n"
    "Args:\n"
    "    resolution: Resolution parameter, not negative (default 1.0).\n"
    "    method: \"single_level\" (default) stops after one level of local moving;\n"
    "        \"multilevel\" aggregates communities into super-nodes and moves again until\n"
    "        no level gains; \"leiden\" also refines each community into well-connected\n"
    "        parts before aggregating.\n"
    "    weight: Edge property holding a non-negative weight (default None: every edge\n"
    "        weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"communities\", \"modularity\" and \"num_communities\".";

// kKruskalDoc and kPrimDoc promise the same result dict, so callers can swap one for the other;
// only Prim takes a start node.
inline constexpr const char* kKruskalDoc =
    "Compute MST using Kruskal's algorithm.\n"
    "\n"
    "Args:\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"edges\" (list of (source, target, weight)) and \"total_weight\".";

inline constexpr const char* kPrimDoc =
    "Compute MST using Prim's algorithm.\n"
    "\n"
    "Args:\n"
    "    weight: Edge property holding the weight (default None: every edge weighs 1.0).\n"
    "    start: Node id to grow the tree from (default None: the first node).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"edges\" (list of (source, target, weight)) and \"total_weight\".";

// With no capacity property every edge carries 1.0, so max_flow then counts edge-disjoint paths
// from source to sink.
inline constexpr const char* kMaxFlowDoc =
    "Compute maximum flow using Edmonds-Karp.\n"
    "\n"
    "Args:\n"
    "    source: Source node id.\n"
    "    sink: Sink node id.\n"
    "    capacity: Edge property holding the capacity (default None: every edge has capacity 1.0).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"max_flow\" and \"flow_edges\" (list of (source, target, flow)).";

// Flow edges here carry a fourth field, cost, beyond the triples of kMaxFlowDoc. With the default
// cost of 0.0, total_cost is 0.0.
inline constexpr const char* kMinCostMaxFlowDoc =
    "Compute minimum cost maximum flow.\n"
    "\n"
    "Args:\n"
    "    source: Source node id.\n"
    "    sink: Sink node id.\n"
    "    capacity: Edge property holding the capacity (default None: every edge has capacity 1.0).\n"
    "    cost: Edge property holding the cost per unit (default None: every edge costs 0.0).\n"
    "\n"
    "Returns:\n"
    "    Dict with keys \"max_flow\", \"total_cost\" and \"flow_edges\" (list of (source, target, flow, cost)).";

inline constexpr const char* kArticulationPointsDoc =
    "Find articulation points (cut vertices).\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    List of node ids.";

// Bridges are returned as pairs of node ids, not as edge ids.
inline constexpr const char* kBridgesDoc =
    "Find bridges (cut edges).\n"
    "\n"
    "Args:\n"
    "    None.\n"
    "\n"
    "Returns:\n"
    "    List of (node id, node id) tuples.";

// As in kDijkstraDoc, the return type switches on an optional argument: a core-number dict without
// k, a node list with it. k = 2 keeps the nodes whose core number is 2 or more.
inline constexpr const char* kKcoreDoc =
    "Compute k-core decomposition.\n"
    "\n"
    "Args:\n"
    "    k: Core number to select (default None).\n"
    "\n"
    "Returns:\n"
    "    Without k: dict mapping node id to core number. With k: list of node ids whose core number is at least k.";

}  // namespace korvane::python
