// OmbrixAdapter: the graph algorithms under the names and argument conventions of an
// operations-research library: one shortest-path and one spanning-tree entry with a method
// switch, all-pairs distances, flows, components, centrality, communities, structure and a
// statistics summary.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include "algo/centrality.h"
#include "algo/communities.h"
#include "algo/flows.h"
#include "algo/spanning_trees.h"
#include "algo/structure.h"
#include "algo/traversal.h"
#include "graph_reading.h"

namespace korvane::python {
namespace {

// Holds shared ownership of the database, so an adapter obtained from as_ombrix keeps that
// database alive as long as the adapter lives. It stores no graph state of its own: every method
// opens a fresh read.
struct PyOmbrixAdapter {
    std::shared_ptr<Database> db;
};

using Adapter = PyOmbrixAdapter;
using Name = std::optional<std::string>;
using Graph = algo::GraphSource;

// Runs f(const GraphSource&) under the shared lock and returns its result.
template <typename F>
auto on_graph(const Adapter& self, F&& f) {
    // The ReadView is dropped and only the GraphSource reaches f. Every caller in this file
    // converts the result to Python objects only after on_graph returns, so the shared lock is
    // held just for the algorithm itself.
    return read_graph_view(*self.db, [&](const ReadView&, const Graph& g) { return f(g); });
}

// Runs Bellman-Ford from source over the whole graph, then asks the result for the path to target
// and looks up that target's distance separately. The answer is empty when either the path or the
// distance entry is missing.
std::optional<algo::WeightedPath> bellman_ford_path(const Graph& g, NodeId source, NodeId target,
                                                    algo::PropertyName weight) {
    algo::BellmanFordResult result = algo::bellman_ford(g, source, weight);
    // The flag covers the whole run from source. The error is therefore raised whatever the
    // target, even when no path to target touches the cycle.
    if (result.has_negative_cycle) throw nb::value_error("Graph contains negative cycle");
    auto path = result.path_to(target);
    if (!path) return std::nullopt;
    // The distances are scanned linearly as (node, distance) pairs rather than looked up by key,
    // so this step costs time proportional to the number of reached nodes.
    for (const auto& [node, distance] : result.distances) {
        if (node == target) return algo::WeightedPath{distance, std::move(*path)};
    }
    return std::nullopt;
}

// The method name is checked only inside the callback, so an unknown name raises ValueError from
// within the read before any algorithm runs. Each branch yields an optional WeightedPath, which
// keeps the lambda's declared return type satisfied.
nb::object shortest_path(const Adapter& self, uint64_t source, uint64_t target,
                         const Name& weight, const std::string& method) {
    const NodeId from{source}, to{target};
    auto path = on_graph(self, [&](const Graph& g) -> std::optional<algo::WeightedPath> {
        if (method == "dijkstra") return algo::dijkstra_path(g, from, to, property_name(weight));
        if (method == "astar") return algo::astar(g, from, to, nullptr, property_name(weight));
        if (method == "bellman_ford") return bellman_ford_path(g, from, to, property_name(weight));
        throw nb::value_error(("Unknown method: " + method +
                               ". Use 'dijkstra', 'bellman_ford', or 'astar'")
                                  .c_str());
    });
    // Per the docstring, an empty optional becomes None and a found path becomes a (distance,
    // path) tuple.
    return distance_and_path(path);
}

// Turns the Floyd-Warshall matrix into a dict keyed by (source id, target id). Only finite
// distances are kept, so unreachable pairs never appear.
nb::dict all_pairs_shortest_paths(const Adapter& self, const Name& weight) {
    auto result = on_graph(self, [&](const Graph& g) {
        return algo::floyd_warshall(g, property_name(weight));
    });
    nb::dict out;
    // The matrix is row-major and n by n, where row i and column j are the positions that
    // result.index maps to node ids. For example, with n = 3 the pair at positions (1, 2) is read
    // from matrix[1*3+2], that is matrix[5].
    const size_t n = result.index.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            double distance = result.matrix[i * n + j];
            // Non-finite entries mark pairs with no path and are skipped. Diagonal entries are
            // kept whenever they are finite.
            if (!std::isfinite(distance)) continue;
            out[nb::make_tuple(result.index.node(i).value, result.index.node(j).value)] =
                nb::float_(distance);
        }
    }
    return out;
}

// An empty result from algo::max_flow is reported as a bad source or sink. Otherwise the result
// becomes a dict holding the total and one (source, target, flow) tuple per flow edge.
nb::dict max_flow(const Adapter& self, uint64_t source, uint64_t sink, const Name& capacity) {
    auto result = on_graph(self, [&](const Graph& g) {
        return algo::max_flow(g, NodeId{source}, NodeId{sink}, property_name(capacity));
    });
    if (!result) throw nb::value_error("Invalid source or sink node");
    nb::list flow_edges;
    for (const auto& e : result->flow_edges) {
        flow_edges.append(nb::make_tuple(e.source.value, e.target.value, e.flow));
    }
    nb::dict out;
    out["max_flow"] = result->max_flow;
    out["flow_edges"] = flow_edges;
    return out;
}

// This mirrors max_flow, with an added cost property. Each flow edge also carries its cost, and
// the dict gains total_cost.
nb::dict min_cost_max_flow(const Adapter& self, uint64_t source, uint64_t sink,
                           const Name& capacity, const Name& cost) {
    auto result = on_graph(self, [&](const Graph& g) {
        return algo::min_cost_max_flow(g, NodeId{source}, NodeId{sink}, property_name(capacity),
                                       property_name(cost));
    });
    if (!result) throw nb::value_error("Invalid source or sink node");
    nb::list flow_edges;
    for (const auto& e : result->flow_edges) {
        flow_edges.append(nb::make_tuple(e.source.value, e.target.value, e.flow, e.cost));
    }
    nb::dict out;
    out["max_flow"] = result->max_flow;
    out["total_cost"] = result->total_cost;
    out["flow_edges"] = flow_edges;
    return out;
}

// Both branches of the lambda must return the same type, because a lambda's deduced return type
// has to agree across all of its return statements. An unknown method raises ValueError inside the
// read.
nb::dict minimum_spanning_tree(const Adapter& self, const Name& weight, const std::string& method) {
    auto tree = on_graph(self, [&](const Graph& g) {
        if (method == "kruskal") return algo::kruskal(g, property_name(weight));
        if (method == "prim") return algo::prim(g, property_name(weight), std::nullopt);
        throw nb::value_error(
            ("Unknown method: " + method + ". Use 'kruskal' or 'prim'").c_str());
    });
    nb::list edges;
    for (const auto& e : tree.edges) {
        edges.append(nb::make_tuple(e.source.value, e.target.value, e.weight));
    }
    nb::dict out;
    out["edges"] = edges;
    out["total_weight"] = tree.total_weight;
    return out;
}

// An empty optional from the algorithm is returned as None, which the docstring ties to a graph
// with a cycle. Otherwise the node ids are returned as a list.
nb::object topological_sort(const Adapter& self) {
    auto order = on_graph(self, [](const Graph& g) { return algo::topological_sort(g); });
    if (!order) return nb::none();
    return node_list(*order);
}

// The resolution is passed through as given, with no range check here, unlike pagerank's
// arguments. The community map becomes a node-to-value dict next to the modularity and count.
nb::dict louvain(const Adapter& self, double resolution) {
    auto result = on_graph(self, [&](const Graph& g) { return algo::louvain(g, resolution); });
    nb::dict out;
    out["communities"] = node_value_dict(result.communities);
    out["modularity"] = result.modularity;
    out["num_communities"] = result.num_communities;
    return out;
}

// Each cut edge becomes a tuple of its two node ids, in the order the algorithm returns them.
nb::list bridges(const Adapter& self) {
    auto cut_edges = on_graph(self, [](const Graph& g) { return algo::bridges(g); });
    nb::list out;
    for (auto [a, b] : cut_edges) out.append(nb::make_tuple(a.value, b.value));
    return out;
}

// Gathers all three counts inside a single read, so the nodes, edges and components come from the
// same committed state.
struct GraphCounts {
    uint64_t nodes = 0;
    uint64_t edges = 0;
    uint64_t components = 0;
};

// Density is edges / (nodes * (nodes - 1)). For example, 4 nodes and 6 edges give 6 / 12 = 0.5.
// With fewer than two nodes the denominator would be zero, so the density is 0.0.
nb::dict graph_stats(const Adapter& self) {
    auto counts = read_graph_view(*self.db, [](const ReadView& view, const Graph& g) {
        return GraphCounts{view.node_count(), view.edge_count(),
                           algo::connected_component_count(g)};
    });
    // Directed density: every stored edge counts once.
    double density = counts.nodes >= 2
                         ? static_cast<double>(counts.edges) /
                               static_cast<double>(counts.nodes * (counts.nodes - 1))
                         : 0.0;
    nb::dict out;
    out["nodes"] = counts.nodes;
    out["edges"] = counts.edges;
    out["density"] = density;
    out["components"] = counts.components;
    return out;
}

// Only the two counts are needed, so this uses read_without_gil with a view-only callback instead
// of building a GraphSource.
std::string repr(const Adapter& self) {
    auto [nodes, edges] = read_without_gil(*self.db, [](const ReadView& view) {
        return std::pair(view.node_count(), view.edge_count());
    });
    return "OmbrixAdapter(nodes=" + std::to_string(nodes) + ", edges=" + std::to_string(edges) +
           ")";
}

// These strings become the Python docstrings. Their argument names and defaults should match the
// nb::arg declarations in bind_ombrix_adapter.
constexpr const char* kClassDoc =
    "Ombrix-compatible adapter for Korvane.\n\n"
    "Provides Operations Research style graph algorithms with a Ombrix-compatible API.\n\n"
    "Example:\n"
    "    ombrix = db.as_ombrix()\n"
    "    distance, path = ombrix.shortest_path(source=1, target=5)\n"
    "    flow = ombrix.max_flow(source=1, sink=10)\n"
    "    mst = ombrix.minimum_spanning_tree()";

constexpr const char* kAsOmbrixDoc =
    "Get a Ombrix-compatible adapter for OR-style algorithms.\n\n"
    "Returns:\n"
    "    OmbrixAdapter providing Operations Research style algorithms.\n\n"
    "Example:\n"
    "    ombrix = db.as_ombrix()\n"
    "    result = ombrix.shortest_path(source=1, target=5)";

// The defaults named here ("dijkstra", weight None) match the nb::arg defaults given for
// shortest_path below.
constexpr const char* kShortestPathDoc =
    "Compute shortest path between two nodes.\n\n"
    "Args:\n"
    "    source: Source node ID\n"
    "    target: Target node ID\n"
    "    weight: Edge property holding the weights (default: None, every edge weighs 1.0)\n"
    "    method: 'dijkstra', 'bellman_ford' or 'astar' (default: 'dijkstra')\n\n"
    "Returns:\n"
    "    (distance, path) tuple, or None when the target cannot be reached";
constexpr const char* kAllPairsDoc =
    "Compute all-pairs shortest paths.\n\n"
    "Args:\n"
    "    weight: Edge property holding the weights (default: None)\n\n"
    "Returns:\n"
    "    Dict mapping (source, target) to distance, reachable pairs only";
constexpr const char* kMaxFlowDoc =
    "Compute maximum flow in a network.\n\n"
    "Args:\n"
    "    source: Source node ID\n"
    "    sink: Sink node ID\n"
    "    capacity: Edge property holding the capacities (default: None, capacity 1.0)\n\n"
    "Returns:\n"
    "    Dict with 'max_flow' and 'flow_edges' (list of (src, dst, flow))";
constexpr const char* kMinCostFlowDoc =
    "Compute minimum cost maximum flow.\n\n"
    "Args:\n"
    "    source: Source node ID\n"
    "    sink: Sink node ID\n"
    "    capacity: Edge property holding the capacities (default: None, capacity 1.0)\n"
    "    cost: Edge property holding the unit costs (default: None, cost 0.0)\n\n"
    "Returns:\n"
    "    Dict with 'max_flow', 'total_cost' and 'flow_edges' (list of (src, dst, flow, cost))";
// The default method "kruskal" matches the nb::arg default below. The names accepted here are the
// same ones minimum_spanning_tree tests against.
constexpr const char* kMstDoc =
    "Compute minimum spanning tree.\n\n"
    "Args:\n"
    "    weight: Edge property holding the weights (default: None)\n"
    "    method: 'kruskal' or 'prim' (default: 'kruskal')\n\n"
    "Returns:\n"
    "    Dict with 'edges' (list of (src, dst, weight)) and 'total_weight'";
constexpr const char* kComponentsDoc =
    "Find connected components.\n\n"
    "Returns:\n"
    "    Dict mapping node ID to component ID";
constexpr const char* kStrongComponentsDoc =
    "Find strongly connected components.\n\n"
    "Returns:\n"
    "    Dict mapping node ID to component ID";
constexpr const char* kTopologicalSortDoc =
    "Topological sort of the graph.\n\n"
    "Returns:\n"
    "    List of node IDs, or None if the graph has a cycle";
// These defaults (0.85, 100, 1e-6) match the nb::arg defaults for pagerank below.
constexpr const char* kPagerankDoc =
    "Compute PageRank scores.\n\n"
    "Args:\n"
    "    damping: Damping factor (default: 0.85)\n"
    "    max_iter: Maximum iterations (default: 100)\n"
    "    tol: Convergence tolerance (default: 1e-6)\n\n"
    "Returns:\n"
    "    Dict mapping node ID to score";
constexpr const char* kBetweennessDoc =
    "Compute betweenness centrality.\n\n"
    "Args:\n"
    "    normalized: Whether to normalize the scores (default: True)\n\n"
    "Returns:\n"
    "    Dict mapping node ID to score";
constexpr const char* kLouvainDoc =
    "Detect communities using Louvain algorithm.\n\n"
    "Args:\n"
    "    resolution: Resolution parameter (default: 1.0)\n\n"
    "Returns:\n"
    "    Dict with 'communities', 'modularity' and 'num_communities'";
constexpr const char* kArticulationDoc =
    "Find articulation points (cut vertices).\n\n"
    "Returns:\n"
    "    List of node IDs";
constexpr const char* kBridgesDoc =
    "Find bridges (cut edges).\n\n"
    "Returns:\n"
    "    List of (node ID, node ID) tuples";
constexpr const char* kGraphStatsDoc =
    "Get graph statistics.\n\n"
    "Returns:\n"
    "    Dict with 'nodes', 'edges', 'density' and 'components'";

// Adds as_ombrix as a method onto the already-bound database class rather than declaring it with
// that class. nb::type<PyKorvaneDB>() gives a valid handle only once PyKorvaneDB is registered, so
// the database bindings must be in place before this runs. Each call copies the shared_ptr into a
// new adapter.
void attach_as_ombrix() {
    nb::handle cls = nb::type<PyKorvaneDB>();
    nb::setattr(cls, "as_ombrix",
                nb::cpp_function([](const PyKorvaneDB& self) { return Adapter{self.db}; },
                                 nb::is_method(), nb::name("as_ombrix"), nb::scope(cls),
                                 nb::sig("def as_ombrix(self)"), kAsOmbrixDoc));
}

}  // namespace

// Registers the adapter class first and attaches as_ombrix last. Keep that order so the Adapter
// type is bound before any method that returns it exists.
void bind_ombrix_adapter(nb::module_& m) {
    nb::class_<Adapter>(m, "OmbrixAdapter", kClassDoc)
        .def("shortest_path", &shortest_path,
             nb::sig("def shortest_path(self, source, target, weight=None, method=\"dijkstra\")"),
             nb::arg("source"), nb::arg("target"), nb::arg("weight").none() = nb::none(),
             nb::arg("method") = "dijkstra", kShortestPathDoc)
        .def("all_pairs_shortest_paths", &all_pairs_shortest_paths,
             nb::sig("def all_pairs_shortest_paths(self, weight=None)"),
             nb::arg("weight").none() = nb::none(), kAllPairsDoc)
        .def("max_flow", &max_flow, nb::sig("def max_flow(self, source, sink, capacity=None)"),
             nb::arg("source"), nb::arg("sink"), nb::arg("capacity").none() = nb::none(),
             kMaxFlowDoc)
        .def("min_cost_max_flow", &min_cost_max_flow,
             nb::sig("def min_cost_max_flow(self, source, sink, capacity=None, cost=None)"),
             nb::arg("source"), nb::arg("sink"), nb::arg("capacity").none() = nb::none(),
             nb::arg("cost").none() = nb::none(), kMinCostFlowDoc)
        .def("minimum_spanning_tree", &minimum_spanning_tree,
             nb::sig("def minimum_spanning_tree(self, weight=None, method=\"kruskal\")"),
             nb::arg("weight").none() = nb::none(), nb::arg("method") = "kruskal", kMstDoc)
        .def("connected_components",
             [](const Adapter& self) {
                 // node_value_dict turns the per-node component assignment into a dict from node
                 // id to component id.
                 return node_value_dict(
                     on_graph(self, [](const Graph& g) { return algo::connected_components(g); }));
             },
             nb::sig("def connected_components(self)"), kComponentsDoc)
        .def("strongly_connected_components",
             [](const Adapter& self) {
                 // This is the same conversion as connected_components, but run on strongly
                 // connected components, which take edge direction into account.
                 return node_value_dict(on_graph(
                     self, [](const Graph& g) { return algo::strongly_connected_components(g); }));
             },
             nb::sig("def strongly_connected_components(self)"), kStrongComponentsDoc)
        .def("topological_sort", &topological_sort, nb::sig("def topological_sort(self)"),
             kTopologicalSortDoc)
        .def("pagerank",
             [](const Adapter& self, double damping, int64_t max_iter, double tol) {
                 // All three argument checks come before on_graph, so argument validation happens
                 // before any read of the graph starts.
                 require(algo::check_unit_interval("damping", damping));
                 require(algo::check_non_negative("max_iter", max_iter));
                 require(algo::check_non_negative("tol", tol));
                 return node_value_dict(on_graph(self, [&](const Graph& g) {
                     return algo::pagerank(g, damping, max_iter, tol);
                 }));
             },
             nb::sig("def pagerank(self, damping=0.85, max_iter=100, tol=1e-6)"),
             nb::arg("damping") = 0.85, nb::arg("max_iter") = 100, nb::arg("tol") = 1e-6,
             kPagerankDoc)
        .def("betweenness_centrality",
             [](const Adapter& self, bool normalized) {
                 // The normalized flag is forwarded unchanged, and the per-node scores become a
                 // dict from node id to score.
                 return node_value_dict(on_graph(self, [&](const Graph& g) {
                     return algo::betweenness_centrality(g, normalized);
                 }));
             },
             nb::sig("def betweenness_centrality(self, normalized=True)"),
             nb::arg("normalized") = true, kBetweennessDoc)
        .def("louvain", &louvain, nb::sig("def louvain(self, resolution=1.0)"),
             nb::arg("resolution") = 1.0, kLouvainDoc)
        .def("articulation_points",
             [](const Adapter& self) {
                 // The articulation points come back as a plain list of node ids.
                 return node_list(
                     on_graph(self, [](const Graph& g) { return algo::articulation_points(g); }));
             },
             nb::sig("def articulation_points(self)"), kArticulationDoc)
        .def("bridges", &bridges, nb::sig("def bridges(self)"), kBridgesDoc)
        .def("graph_stats", &graph_stats, nb::sig("def graph_stats(self)"), kGraphStatsDoc)
        .def("__repr__", &repr);
    // Runs after the class_ chain, so the Adapter type returned by as_ombrix is already
    // registered.
    attach_as_ombrix();
}

}  // namespace korvane::python
