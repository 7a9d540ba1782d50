// CompactGraph: the NetworkX backend's graph. The interpreter lock is released while an
// algorithm runs; the graph itself is immutable once its columns are set.
#include "compact_graph_class.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "algo/centrality.h"
#include "algo/communities.h"
#include "algo/edge_list_source.h"
#include "algo/flows.h"
#include "algo/networkx_variants.h"
#include "algo/shortest_paths.h"
#include "algo/spanning_trees.h"
#include "algo/structure.h"
#include "algo/traversal.h"

namespace nb = nanobind;

namespace korvane::python {
namespace {

using algo::EdgeListSource;
using Positions = std::vector<uint64_t>;
using OptionalName = std::optional<std::string>;

// The Python object holds only a shared pointer to the edge list; every algorithm binding reads
// through it.
struct PyCompactGraph {
    std::shared_ptr<EdgeListSource> source;
};

// The returned view points into the caller's string. Each binding passes it to an algorithm that
// runs synchronously inside run, so the string outlives the view.
algo::PropertyName name_of(const OptionalName& name) {
    if (!name) return std::nullopt;
    return std::string_view(*name);
}

// Builds the edge list from per-node degrees and the concatenated neighbour lists.
PyCompactGraph make_graph(size_t node_count, const std::vector<uint64_t>& degrees,
                          const std::vector<uint64_t>& targets) {
    // Validates sizes before building anything, so a bad argument raises ValueError and no graph
    // is created.
    if (degrees.size() != node_count) throw nb::value_error("degrees: one entry per node needed");
    // Bounds the sizes so that node positions and edge counts fit the uint32_t vectors built
    // below.
    if (node_count >= algo::kNoIndex || targets.size() >= UINT32_MAX) {
        throw nb::value_error("graph too large for a compact graph");
    }
    std::vector<uint32_t> sources, ends;
    sources.reserve(targets.size());
    ends.reserve(targets.size());
    // at walks targets, and node u consumes the next degrees[u] entries. Example: node_count 3,
    // degrees [2,0,1] and targets [1,2,0] give edges 0→1, 0→2 and 2→0.
    size_t at = 0;
    for (size_t u = 0; u < node_count; ++u) {
        for (uint64_t k = 0; k < degrees[u]; ++k, ++at) {
            // Checked before reading, so degrees that sum to more than targets.size() raise
            // instead of reading past the end.
            if (at >= targets.size() || targets[at] >= node_count) {
                throw nb::value_error("targets: neighbour lists do not match the degrees");
            }
            sources.push_back(static_cast<uint32_t>(u));
            ends.push_back(static_cast<uint32_t>(targets[at]));
        }
    }
    // Catches the opposite mismatch: entries left over after every degree is used up.
    if (at != targets.size()) throw nb::value_error("targets: more entries than the degrees sum to");
    return {std::make_shared<EdgeListSource>(node_count, std::move(sources), std::move(ends))};
}

// Runs fn(source) without the interpreter lock.
template <typename F>
auto run(const PyCompactGraph& self, F&& fn) {
    // The lock stays released until fn returns; fn must touch only C++ data. The return type
    // follows fn.
    nb::gil_scoped_release unlocked;
    return fn(*self.source);
}

Positions positions(const std::vector<NodeId>& nodes) {
    Positions out(nodes.size());
    // A NodeId's value is the node's position.
    for (size_t i = 0; i < nodes.size(); ++i) out[i] = nodes[i].value;
    return out;
}

template <typename T>
std::vector<T> values(const algo::NodeValues<T>& per_node) {
    // Keeps only the values, in the order the algorithm listed them; callers read index i as
    // position i.
    std::vector<T> out(per_node.size());
    for (size_t i = 0; i < per_node.size(); ++i) out[i] = per_node[i].second;
    return out;
}

// (positions reached, distances) of a per-node distance map.
std::pair<Positions, std::vector<double>> reached(const algo::NodeValues<double>& distances) {
    std::pair<Positions, std::vector<double>> out;
    // Keeps only the nodes the algorithm reported, in its order, as two parallel vectors.
    for (const auto& [node, d] : distances) {
        out.first.push_back(node.value);
        out.second.push_back(d);
    }
    return out;
}

std::vector<std::pair<uint64_t, uint64_t>> pairs(
    const std::vector<std::pair<NodeId, NodeId>>& edges) {
    std::vector<std::pair<uint64_t, uint64_t>> out(edges.size());
    // Flattens each NodeId pair into a pair of raw positions.
    for (size_t i = 0; i < edges.size(); ++i) out[i] = {edges[i].first.value, edges[i].second.value};
    return out;
}

// Registers the traversal and component bindings. Each one runs its algorithm through run and
// converts NodeIds to positions afterwards, with the lock held again.
void bind_traversals(nb::class_<PyCompactGraph>& cls) {
    cls.def("bfs_edges",
            [](const PyCompactGraph& self, uint64_t start, uint64_t depth_limit) {
                return pairs(run(self, [&](auto& g) {
                    return algo::bfs_tree_edges(g, NodeId(start), depth_limit);
                }));
            },
            nb::arg("start"), nb::arg("depth_limit"),
            "(parent, child) positions in discovery order, at most depth_limit hops out.")
        .def("neighbours",
             [](const PyCompactGraph& self, uint64_t node) {
                 std::vector<std::pair<NodeId, EdgeId>> out;
                 // Called directly with the lock held, since one adjacency lookup is cheap.
                 self.source->out_edges(NodeId(node), out);
                 Positions targets(out.size());
                 for (size_t i = 0; i < out.size(); ++i) targets[i] = out[i].first.value;
                 return targets;
             },
             nb::arg("node"), "Out-neighbour positions in adjacency order.")
        .def("bfs_layers",
             [](const PyCompactGraph& self, uint64_t start) {
                 auto layers = run(self, [&](auto& g) { return algo::bfs_layers(g, NodeId(start)); });
                 std::vector<Positions> out;
                 for (const auto& layer : layers) out.push_back(positions(layer));
                 return out;
             },
             nb::arg("start"), "Positions grouped by hop distance from start.")
        .def("component_labels",
             [](const PyCompactGraph& self, bool strong) {
                 return values(run(self, [&](auto& g) {
                     // The flag picks the algorithm inside the lock-free section; both results go
                     // through values.
                     return strong ? algo::strongly_connected_components(g)
                                   : algo::connected_components(g);
                 }));
             },
             nb::arg("strong"),
             "Component number per position: weak components numbered by first node, or "
             "strongly connected ones.")
        .def("topological_generations",
             [](const PyCompactGraph& self) {
                 auto result = run(self, [](auto& g) { return algo::topological_generations(g); });
                 std::vector<Positions> generations;
                 for (const auto& generation : result.generations) {
                     generations.push_back(positions(generation));
                 }
                 // nanobind returns the pair as a Python tuple of (list of lists, bool).
                 return std::make_pair(generations, result.has_cycle);
             },
             "(generations of positions, whether a cycle was left over).");
}

void bind_paths(nb::class_<PyCompactGraph>& cls) {
    cls.def("dijkstra",
            [](const PyCompactGraph& self, uint64_t start, const OptionalName& weight) {
                return reached(run(self, [&](auto& g) {
                    // Only the distance map is kept from the Dijkstra result.
                    return algo::dijkstra(g, NodeId(start), name_of(weight)).distances;
                }));
            },
            nb::arg("start"), nb::arg("weight").none(),
            "(positions reached, distances) by Dijkstra; weights must not be negative.")
        .def("dijkstra_to",
             [](const PyCompactGraph& self, uint64_t start, uint64_t target,
                const OptionalName& weight) -> std::optional<double> {
                 auto path = run(self, [&](auto& g) {
                     return algo::dijkstra_path(g, NodeId(start), NodeId(target), name_of(weight));
                 });
                 // An empty result, taken to mean unreachable, becomes Python None.
                 if (!path) return std::nullopt;
                 return path->distance;
             },
             nb::arg("start"), nb::arg("target"), nb::arg("weight").none(),
             "Distance to target by Dijkstra, stopping there; None when unreachable.")
        .def("bellman_ford",
             [](const PyCompactGraph& self, uint64_t start, const OptionalName& weight) {
                 auto result = run(self, [&](auto& g) {
                     return algo::bellman_ford(g, NodeId(start), name_of(weight));
                 });
                 auto [nodes, distances] = reached(result.distances);
                 // The two reached vectors and the cycle flag return as one Python tuple.
                 return std::make_tuple(nodes, distances, result.has_negative_cycle);
             },
             nb::arg("start"), nb::arg("weight").none(),
             "(positions reached, distances, whether a negative cycle is reachable).");
}

void bind_scores(nb::class_<PyCompactGraph>& cls) {
    cls.def("pagerank",
            [](const PyCompactGraph& self, double alpha, uint64_t max_iter, double tol,
               const OptionalName& weight) -> std::optional<std::vector<double>> {
                auto result = run(self, [&](auto& g) {
                    // An empty result becomes None, as the docstring describes.
                    return algo::pagerank_l1(g, alpha, max_iter, tol, name_of(weight));
                });
                if (!result) return std::nullopt;
                return values(*result);
            },
            nb::arg("alpha"), nb::arg("max_iter"), nb::arg("tol"), nb::arg("weight").none(),
            "Score per position, or None when the iteration did not converge.")
        .def("betweenness",
             [](const PyCompactGraph& self) {
                 return values(
                     run(self, [](auto& g) { return algo::betweenness_centrality(g, false); }));
             },
             "Unscaled Brandes betweenness per position.")
        .def("closeness",
             [](const PyCompactGraph& self, bool wf_improved) {
                 return values(run(self, [&](auto& g) {
                     return algo::closeness_centrality(g, wf_improved);
                 }));
             },
             nb::arg("wf_improved"), "Closeness along out-edges per position.")
        .def("semi_synchronous_labels",
             [](const PyCompactGraph& self, std::vector<uint64_t> order) {
                 std::vector<algo::Index> visit;
                 visit.reserve(order.size());
                 // Every entry is checked while the lock is held, so a bad position raises
                 // ValueError before the algorithm runs. Because each entry is below node_count,
                 // the narrowing to Index loses nothing. Duplicates are not rejected.
                 for (uint64_t i : order) {
                     if (i >= self.source->node_count()) throw nb::value_error("order: no such node");
                     visit.push_back(static_cast<algo::Index>(i));
                 }
                 return run(self, [&](auto& g) { return algo::semi_synchronous_labels(g, visit); });
             },
             nb::arg("order"),
             "Label per position after semi-synchronous propagation visiting nodes in order.")
        .def("networkx_louvain_level",
             [](const PyCompactGraph& self, std::vector<uint64_t> order, double resolution,
                const OptionalName& weight) {
                 std::vector<algo::Index> visit;
                 visit.reserve(order.size());
                 // Validated the same way as in semi_synchronous_labels.
                 for (uint64_t i : order) {
                     if (i >= self.source->node_count()) throw nb::value_error("order: no such node");
                     visit.push_back(static_cast<algo::Index>(i));
                 }
                 auto level = run(self, [&](auto& g) {
                     return algo::networkx_louvain_level(g, visit, resolution, name_of(weight));
                 });
                 // Returns the community vector and the moved flag as a tuple.
                 return std::make_pair(level.community, level.improved);
             },
             nb::arg("order"), nb::arg("resolution"), nb::arg("weight").none(),
             "(community position per node, whether a node moved) after NetworkX's first "
             "Louvain level.")
        .def("core_numbers",
             [](const PyCompactGraph& self) {
                 return values(
                     run(self, [](auto& g) { return algo::kcore_decomposition(g).core_numbers; }));
             },
             "Core number per position.");
}

void bind_structure(nb::class_<PyCompactGraph>& cls) {
    cls.def("kruskal",
            [](const PyCompactGraph& self, const OptionalName& weight) {
                auto tree = run(self, [&](auto& g) { return algo::kruskal(g, name_of(weight)); });
                std::vector<std::pair<uint64_t, uint64_t>> out;
                // Each tree edge becomes a (source, target) position pair, in the order the tree
                // lists them.
                for (const auto& e : tree.edges) out.emplace_back(e.source.value, e.target.value);
                return out;
            },
            nb::arg("weight").none(), "Tree edges as position pairs, in joining order.")
        .def("max_flow_value",
             [](const PyCompactGraph& self, uint64_t s, uint64_t t,
                const OptionalName& capacity) {
                 auto result = run(self, [&](auto& g) {
                     return algo::max_flow(g, NodeId(s), NodeId(t), name_of(capacity));
                 });
                 // An empty result becomes NaN rather than raising.
                 return result ? result->max_flow : std::numeric_limits<double>::quiet_NaN();
             },
             nb::arg("source"), nb::arg("sink"), nb::arg("capacity").none(),
             "Maximum flow value by Edmonds-Karp.")
        .def("articulation_points",
             [](const PyCompactGraph& self) {
                 // Keeps the order in which the search reports each cut vertex.
                 return positions(run(self, [](auto& g) {
                     return algo::articulation_points_in_search_order(g);
                 }));
             },
             "Cut vertices as positions, in the order a depth-first search proves them.")
        .def("bridges",
             [](const PyCompactGraph& self) {
                 return pairs(run(self, [](auto& g) { return algo::bridges(g); }));
             },
             "Cut edges as position pairs, smaller position first.")
        .def("is_dag",
             [](const PyCompactGraph& self) { return run(self, [](auto& g) { return algo::is_dag(g); }); },
             "Whether the graph has no directed cycle.");
}

}  // namespace

// Creates the CompactGraph class and its basic members, then lets each bind_* helper add one group
// of algorithm methods to the same class object.
void bind_compact_graph(nb::module_& m) {
    nb::class_<PyCompactGraph> cls(
        m, "CompactGraph",
        "A graph handed over in bulk for the NetworkX backend: nodes are positions 0..n-1.");
    cls.def(nb::new_(&make_graph), nb::arg("node_count"), nb::arg("degrees"), nb::arg("targets"),
            "Builds the graph from each node's degree and the concatenated neighbour lists.")
        .def("set_edge_numbers",
             [](PyCompactGraph& self, const std::string& name, std::vector<double> numbers) {
                 // Exactly one number per edge is required; numbers are matched to edges by their
                 // index.
                 if (numbers.size() != self.source->edge_count()) {
                     throw nb::value_error("numbers: one entry per edge needed");
                 }
                 self.source->set_edge_numbers(name, std::move(numbers));
             },
             nb::arg("name"), nb::arg("numbers"), "Sets one number per edge under a name.")
        .def_prop_ro("node_count", [](const PyCompactGraph& self) { return self.source->node_count(); })
        .def_prop_ro("edge_count", [](const PyCompactGraph& self) { return self.source->edge_count(); })
        .def("__repr__", [](const PyCompactGraph& self) {
            // The repr shows only the node and edge counts.
            return "CompactGraph(nodes=" + std::to_string(self.source->node_count()) +
                   ", edges=" + std::to_string(self.source->edge_count()) + ")";
        });
    bind_traversals(cls);
    bind_paths(cls);
    bind_scores(cls);
    bind_structure(cls);
}

}  // namespace korvane::python
