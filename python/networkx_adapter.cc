// NetworkXAdapter: a NetworkX-style view of a database (nodes, edges, degrees, neighbours), a
// few algorithms under NetworkX names, and conversion to and from NetworkX graphs. The store is
// always directed; `directed` only picks the exported graph class, the meaning of degree and
// the repr.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include "algo/centrality.h"
#include "algo/traversal.h"
#include "graph_reading.h"
#include "networkx_exchange.h"

namespace korvane::python {
namespace {

// The shared pointer is the same database KorvaneDB holds, so an adapter keeps that database open
// while it is referenced. directed only changes how degree counts and what gets exported.
struct PyNetworkXAdapter {
    std::shared_ptr<Database> db;
    bool directed = true;
};

using Adapter = PyNetworkXAdapter;
using Weight = std::optional<std::string>;
using Graph = algo::GraphSource;

// Each outgoing edge counts once, so parallel edges to the same target each add one.
uint64_t out_degree_in(const ReadView& view, NodeId node) {
    uint64_t count = 0;
    view.for_each_edge(node, Direction::Outgoing, [&](EdgeId, NodeId) { ++count; });
    return count;
}

// Every live edge starts at a live node, so the incoming list is exactly the outgoing pairs of
// the node list that end here.
uint64_t in_degree_in(const ReadView& view, NodeId node) {
    // A self-loop appears in both lists, so it adds one here and one to the out-degree.
    uint64_t count = 0;
    view.for_each_edge(node, Direction::Incoming, [&](EdgeId, NodeId) { ++count; });
    return count;
}

// The ids are collected under one read with the interpreter lock released and turned into Python
// ints only afterwards, in for_each_node's order.
nb::list nodes(const Adapter& self) {
    std::vector<NodeId> ids;
    read_without_gil(*self.db,
        [&](const ReadView& view) { view.for_each_node([&](NodeId id) { ids.push_back(id); }); });
    return node_list(ids);
}

// Each edge is listed once, from its source's outgoing list. Parallel edges give repeated (source,
// target) pairs.
nb::list edges(const Adapter& self) {
    std::vector<std::pair<NodeId, NodeId>> pairs;
    read_without_gil(*self.db, [&](const ReadView& view) {
        view.for_each_node([&](NodeId id) {
            view.for_each_edge(id, Direction::Outgoing,
                               [&](EdgeId, NodeId target) { pairs.emplace_back(id, target); });
        });
    });
    nb::list out;
    for (auto [source, target] : pairs) out.append(nb::make_tuple(source.value, target.value));
    return out;
}

// Only outgoing targets are listed, whatever directed says, and a target reached by two edges
// appears twice.
nb::list neighbors(const Adapter& self, uint64_t node_id) {
    std::vector<NodeId> targets;
    read_without_gil(*self.db, [&](const ReadView& view) {
        view.for_each_edge(NodeId{node_id}, Direction::Outgoing,
                           [&](EdgeId, NodeId target) { targets.push_back(target); });
    });
    return node_list(targets);
}

// When directed, out- and in-degree are added, so a node with 2 outgoing and 1 incoming edge gives
// 3. Otherwise only outgoing edges are counted, which gives 2.
uint64_t degree(const Adapter& self, uint64_t node_id) {
    return read_without_gil(*self.db, [&](const ReadView& view) {
        uint64_t out = out_degree_in(view, NodeId{node_id});
        return self.directed ? out + in_degree_in(view, NodeId{node_id}) : out;
    });
}

// Only edges leaving source are scanned, so has_edge(a, b) depends on direction even when directed
// is false. The scan does not stop at the first match.
bool has_edge(const Adapter& self, uint64_t source, uint64_t target) {
    return read_without_gil(*self.db, [&](const ReadView& view) {
        bool found = false;
        view.for_each_edge(NodeId{source}, Direction::Outgoing,
                           [&](EdgeId, NodeId to) { found = found || to.value == target; });
        return found;
    });
}

// The algorithm yields (node, component index) pairs. The list of groups grows to fit the highest
// index, so [(1,0),(2,1),(3,0)] becomes [[1,3],[2]].
nb::list connected_components(const Adapter& self) {
    auto components = read_graph_view(*self.db, [](const ReadView&, const algo::GraphSource& g) {
        return algo::connected_components(g);
    });
    std::vector<std::vector<NodeId>> groups;
    for (auto [node, component] : components) {
        if (component >= groups.size()) groups.resize(component + 1);
        groups[component].push_back(node);
    }
    nb::list out;
    for (const auto& group : groups) out.append(node_list(group));
    return out;
}

nb::object shortest_path(const Adapter& self, uint64_t source, std::optional<uint64_t> target,
                         const Weight& weight) {
    const NodeId from{source};
    // With a target, an unreachable target raises ValueError "No path found" rather than returning
    // None.
    if (target) {
        auto path = read_graph_view(*self.db, [&](const ReadView&, const algo::GraphSource& g) {
            return algo::dijkstra_path(g, from, NodeId{*target}, property_name(weight));
        });
        if (!path) throw nb::value_error("No path found");
        return node_list(path->path);
    }
    // Without a target, the result maps every node that has a distance to its path from source. A
    // node for which path_to yields nothing is left out.
    auto result = read_graph_view(*self.db, [&](const ReadView&, const algo::GraphSource& g) {
        return algo::dijkstra(g, from, property_name(weight));
    });
    nb::dict out;
    for (const auto& [node, distance] : result.distances) {
        if (auto path = result.path_to(from, node)) out[nb::int_(node.value)] = node_list(*path);
    }
    return out;
}

// Runs the same searches as shortest_path but returns distances: a float for one target, or a
// {node: distance} dict for all reached nodes.
nb::object shortest_path_length(const Adapter& self, uint64_t source,
                                std::optional<uint64_t> target, const Weight& weight) {
    const NodeId from{source};
    if (target) {
        auto path = read_graph_view(*self.db, [&](const ReadView&, const algo::GraphSource& g) {
            return algo::dijkstra_path(g, from, NodeId{*target}, property_name(weight));
        });
        if (!path) throw nb::value_error("No path found");
        return nb::float_(path->distance);
    }
    auto result = read_graph_view(*self.db, [&](const ReadView&, const algo::GraphSource& g) {
        return algo::dijkstra(g, from, property_name(weight));
    });
    return node_value_dict(result.distances);
}

std::string repr(const Adapter& self) {
    // Both counts come from the same read view, so they describe the same committed state.
    auto [nodes, edges] = read_without_gil(*self.db, [](const ReadView& view) {
        return std::pair(view.node_count(), view.edge_count());
    });
    return "NetworkXAdapter(directed=" + std::string(self.directed ? "true" : "false") +
           ", nodes=" + std::to_string(nodes) + ", edges=" + std::to_string(edges) + ")";
}

constexpr const char* kClassDoc =
    "NetworkX-compatible adapter for Korvane.\n\n"
    "Example:\n"
    "    nx_adapter = db.as_networkx()\n"
    "    G = nx_adapter.to_networkx()\n"
    "    nx.pagerank(G)\n"
    "    nx_adapter.pagerank()";

constexpr const char* kToNetworkxDoc =
    "Convert to a NetworkX graph object.\n\n"
    "Requires networkx to be installed.";

constexpr const char* kFromNetworkxDoc =
    "Create a Korvane database from a NetworkX graph.\n\n"
    "Args:\n"
    "    g: A NetworkX Graph or DiGraph\n\n"
    "Returns:\n"
    "    New PyNetworkXAdapter wrapping the imported graph";

constexpr const char* kAsNetworkxDoc =
    "Get a NetworkX-compatible view of the graph.\n\n"
    "Args:\n"
    "    directed: Whether to treat as directed (default: True)\n\n"
    "Returns:\n"
    "    NetworkXAdapter viewing this database";

// KorvaneDB is defined in database_class.cc, so this method is attached to the already-registered
// class object afterwards. It requires bind_database to have run first, as it does in module.cc.
void attach_as_networkx() {
    nb::handle cls = nb::type<PyKorvaneDB>();
    nb::setattr(cls, "as_networkx",
                nb::cpp_function(
                    [](const PyKorvaneDB& self, bool directed) {
                        // The adapter shares the database pointer, so writes through the KorvaneDB
                        // are visible to it.
                        return Adapter{self.db, directed};
                    },
                    nb::is_method(), nb::name("as_networkx"), nb::scope(cls),
                    nb::sig("def as_networkx(self, directed=True)"), nb::arg("directed") = true,
                    kAsNetworkxDoc));
}

}  // namespace

void bind_networkx_adapter(nb::module_& m) {
    nb::class_<Adapter>(m, "NetworkXAdapter", kClassDoc)
        .def_prop_ro("number_of_nodes",
                     [](const Adapter& self) { return without_gil([&] { return self.db->node_count(); }); },
                     "Get number of nodes.")
        .def_prop_ro("number_of_edges",
                     [](const Adapter& self) { return without_gil([&] { return self.db->edge_count(); }); },
                     "Get number of edges.")
        .def_prop_ro("is_directed", [](const Adapter& self) { return self.directed; },
                     "Check if graph is directed.")
        .def("nodes", &nodes, nb::sig("def nodes(self)"), "Get list of all node IDs.")
        .def("edges", &edges, nb::sig("def edges(self)"),
             "Get list of all edges as (source, target) tuples.")
        .def("neighbors", &neighbors, nb::sig("def neighbors(self, node_id)"),
             nb::arg("node_id"), "Get neighbors of a node.")
        .def("in_degree",
             [](const Adapter& self, uint64_t node_id) {
                 return read_without_gil(*self.db,
                     [&](const ReadView& view) { return in_degree_in(view, NodeId{node_id}); });
             },
             nb::sig("def in_degree(self, node_id)"), nb::arg("node_id"),
             "Get in-degree of a node.")
        .def("out_degree",
             [](const Adapter& self, uint64_t node_id) {
                 return read_without_gil(*self.db,
                     [&](const ReadView& view) { return out_degree_in(view, NodeId{node_id}); });
             },
             nb::sig("def out_degree(self, node_id)"), nb::arg("node_id"),
             "Get out-degree of a node.")
        .def("degree", &degree, nb::sig("def degree(self, node_id)"), nb::arg("node_id"),
             "Get degree of a node (in + out for directed, total for undirected).")
        .def("has_edge", &has_edge, nb::sig("def has_edge(self, source, target)"),
             nb::arg("source"), nb::arg("target"), "Check if an edge exists.")
        .def("has_node",
             [](const Adapter& self, uint64_t node_id) {
                 return read_without_gil(*self.db,
                     [&](const ReadView& view) { return view.has_node(NodeId{node_id}); });
             },
             nb::sig("def has_node(self, node_id)"), nb::arg("node_id"), "Check if a node exists.")
        .def("to_networkx",
             [](const Adapter& self) { return export_to_networkx(*self.db, self.directed); },
             nb::sig("def to_networkx(self)"), kToNetworkxDoc)
        .def_static("from_networkx",
                    [](nb::handle g) {
                        // The import builds a new database that only the returned adapter holds.
                        // Its directed flag comes from the NetworkX graph that was passed in.
                        ImportedGraph imported = import_from_networkx(g);
                        return Adapter{std::move(imported.db), imported.directed};
                    },
                    nb::sig("def from_networkx(g)"), nb::arg("g"), kFromNetworkxDoc)
        .def("pagerank",
             [](const Adapter& self, double alpha, int64_t max_iter, double tol) {
                 // The checks run before any read and raise ValueError: alpha must lie in the unit
                 // interval, and max_iter and tol must not be negative.
                 require(algo::check_unit_interval("alpha", alpha));
                 require(algo::check_non_negative("max_iter", max_iter));
                 require(algo::check_non_negative("tol", tol));
                 auto scores = read_graph_view(*self.db, [&](const ReadView&, const Graph& g) {
                     return algo::pagerank(g, alpha, max_iter, tol);
                 });
                 return node_value_dict(scores);
             },
             nb::sig("def pagerank(self, alpha=0.85, max_iter=100, tol=1e-6)"),
             nb::arg("alpha") = 0.85, nb::arg("max_iter") = 100, nb::arg("tol") = 1e-6,
             "Compute PageRank (NetworkX-compatible).")
        .def("betweenness_centrality",
             [](const Adapter& self, bool normalized) {
                 auto scores = read_graph_view(*self.db, [&](const ReadView&, const Graph& g) {
                     return algo::betweenness_centrality(g, normalized);
                 });
                 return node_value_dict(scores);
             },
             nb::sig("def betweenness_centrality(self, normalized=True)"),
             nb::arg("normalized") = true, "Compute betweenness centrality (NetworkX-compatible).")
        .def("closeness_centrality",
             [](const Adapter& self, bool wf_improved) {
                 auto scores = read_graph_view(*self.db, [&](const ReadView&, const Graph& g) {
                     return algo::closeness_centrality(g, wf_improved);
                 });
                 return node_value_dict(scores);
             },
             nb::sig("def closeness_centrality(self, wf_improved=False)"),
             nb::arg("wf_improved") = false, "Compute closeness centrality (NetworkX-compatible).")
        .def("connected_components", &connected_components,
             nb::sig("def connected_components(self)"),
             "Find connected components (NetworkX-compatible).")
        .def("shortest_path", &shortest_path,
             nb::sig("def shortest_path(self, source, target=None, weight=None)"),
             nb::arg("source"), nb::arg("target").none() = nb::none(),
             nb::arg("weight").none() = nb::none(),
             "Compute shortest path using Dijkstra (NetworkX-compatible).")
        .def("shortest_path_length", &shortest_path_length,
             nb::sig("def shortest_path_length(self, source, target=None, weight=None)"),
             nb::arg("source"), nb::arg("target").none() = nb::none(),
             nb::arg("weight").none() = nb::none(),
             "Compute shortest path length (NetworkX-compatible).")
        .def("__repr__", &repr);
    // Attached last, after NetworkXAdapter is registered, so as_networkx's return type is known
    // when the method is created.
    attach_as_networkx();
}

}  // namespace korvane::python
