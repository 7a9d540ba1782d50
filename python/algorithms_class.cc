// Algorithms: each method converts its arguments, runs one algorithm under the database's
// shared lock and builds the Python result from the engine's plain values.
#include "algorithms_class.h"

#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include "algo/centrality.h"
#include "algo/communities.h"
#include "algo/flows.h"
#include "algo/parameter_checks.h"
#include "algo/shortest_paths.h"
#include "algo/spanning_trees.h"
#include "algo/structure.h"
#include "algo/traversal.h"
#include "algorithms_docs.h"
#include "bindings.h"
#include "compact_graph_class.h"
#include "result_dicts.h"

namespace nb = nanobind;

namespace korvane::python {
namespace {

using algo::GraphSource;
using OptionalName = std::optional<std::string>;

// Runs fn(graph) under the database's shared lock, without the interpreter lock, and returns
// its result.
template <typename F>
auto with_graph(const PyAlgorithms& self, F&& fn) {
    // The result waits in an optional because it is produced inside read_graph's callback and must
    // outlive it; emplace means the algorithm's result type needs no default constructor.
    std::optional<std::invoke_result_t<F, const GraphSource&>> result;
    // The interpreter lock is released while the algorithm runs, so other Python threads keep
    // going; nothing in fn may touch Python objects, and every Python result is built after this
    // returns.
    without_gil([&] {
        self.db->read_graph([&](const GraphSource& graph) { result.emplace(fn(graph)); });
    });
    require_loaded(*self.db);
    // The result is moved out of the optional rather than copied, as results can hold millions of
    // entries.
    return std::move(*result);
}

// None maps to no property name; otherwise the view points into the caller's string, so it stays
// valid only while that OptionalName lives, which covers the call it is passed to.
algo::PropertyName name_of(const OptionalName& name) {
    if (!name) return std::nullopt;
    return std::string_view(*name);
}

// Python objects are built through the C API: these results can hold millions of entries.
nb::object steal(PyObject* object) {
    // The C API reports failure with null and a pending Python exception; python_error carries
    // that exception into C++. On success the new reference is taken over without an extra
    // increment.
    if (!object) throw nb::python_error();
    return nb::steal(object);
}
nb::object py_id(NodeId id) { return steal(PyLong_FromUnsignedLongLong(id.value)); }
nb::object py_uint(uint64_t v) { return steal(PyLong_FromUnsignedLongLong(v)); }
nb::object py_float(double v) { return steal(PyFloat_FromDouble(v)); }

nb::list id_list(const std::vector<NodeId>& nodes) {
    // PyList_New makes a list with that many empty slots; PyList_SET_ITEM takes over the reference
    // it is given, so release() passes ownership to the list instead of dropping it.
    nb::list list = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(nodes.size())));
    for (size_t i = 0; i < nodes.size(); ++i) {
        PyList_SET_ITEM(list.ptr(), i, py_id(nodes[i]).release().ptr());
    }
    return list;
}

// A dict sized for its entries up front, so that filling it never rehashes (where CPython
// still offers the call).
nb::dict presized_dict(size_t entries) {
#if PY_VERSION_HEX < 0x030D0000
    // On interpreters older than the checked version the presizing call is used; newer ones fall
    // back to an ordinary empty dict that grows as it is filled.
    PyObject* dict = _PyDict_NewPresized(static_cast<Py_ssize_t>(entries));
    if (!dict) throw nb::python_error();
    return nb::steal<nb::dict>(dict);
#else
    (void)entries;
    return nb::dict();
#endif
}

template <typename T, typename Convert>
nb::dict id_dict(const algo::NodeValues<T>& values, Convert convert) {
    // PyDict_SetItem does not take over references, so the key and value temporaries release their
    // own after each call; a nonzero return signals a pending Python error.
    nb::dict dict = presized_dict(values.size());
    for (const auto& [node, value] : values) {
        if (PyDict_SetItem(dict.ptr(), py_id(node).ptr(), convert(value).ptr()) != 0) {
            throw nb::python_error();
        }
    }
    return dict;
}
nb::dict float_dict(const algo::NodeValues<double>& values) { return id_dict(values, py_float); }

// None when no path was found, otherwise a tuple of the distance and the list of node ids along
// the path.
nb::object path_tuple(const std::optional<algo::WeightedPath>& path) {
    if (!path) return nb::none();
    return nb::make_tuple(py_float(path->distance), id_list(path->path));
}

// Component numbers index the groups: their count is the largest number plus one, so numbers {0,
// 2} give three groups, the middle one returned as an empty list. Nodes appear in each group in
// the order the components are iterated.
nb::list scc_lists(const algo::NodeValues<uint64_t>& components) {
    uint64_t count = 0;
    for (const auto& [node, number] : components) count = std::max(count, number + 1);
    std::vector<std::vector<NodeId>> groups(count);
    for (const auto& [node, number] : components) groups[number].push_back(node);
    nb::list lists;
    for (const auto& group : groups) lists.append(id_list(group));
    return lists;
}

// Each tree edge becomes a (source, target, weight) tuple, and total_weight is taken from the
// result as it is.
nb::dict mst_dict(const algo::MstResult& result) {
    nb::list edges;
    for (const auto& e : result.edges) {
        edges.append(nb::make_tuple(py_id(e.source), py_id(e.target), py_float(e.weight)));
    }
    nb::dict dict;
    dict["edges"] = edges;
    dict["total_weight"] = py_float(result.total_weight);
    return dict;
}

// Turns a failed check into a Python ValueError carrying the check's message.
void require(const algo::ParameterCheck& check) {
    if (!check) throw nb::value_error(check.error().message.c_str());
}

// Runs fn(graph) after checking, under the same lock, that the named weights are non-negative.
template <typename F>
auto with_non_negative_weights(const PyAlgorithms& self, const OptionalName& weight, F&& fn) {
    using Result = std::invoke_result_t<F, const GraphSource&>;
    // The weight check and the algorithm run in the same read, so the weights checked are the ones
    // the algorithm sees; a failed check returns early as an unexpected value without running fn.
    auto result = with_graph(self, [&](const GraphSource& g) -> std::expected<Result, algo::ParameterError> {
        if (auto check = algo::check_non_negative_weights(g, "weight", name_of(weight)); !check) {
            return std::unexpected(check.error());
        }
        return fn(g);
    });
    // The failure is raised only after with_graph has returned, outside the read.
    require(result ? algo::ParameterCheck{} : std::unexpected(result.error()));
    return std::move(*result);
}

[[noreturn]] void invalid_endpoints() { throw nb::value_error("Invalid source or sink node"); }

// No dict gives an empty estimate list; otherwise each key must convert to an unsigned node id and
// each value to a float, else a TypeError is raised. Estimates keep the dict's iteration order.
algo::Heuristic heuristic_from_py(const std::optional<nb::dict>& heuristic) {
    algo::Heuristic estimates;
    if (!heuristic) return estimates;
    for (auto [key, value] : *heuristic) {
        uint64_t node = 0;
        double estimate = 0.0;
        if (!nb::try_cast(key, node) || !nb::try_cast(value, estimate)) {
            throw nb::type_error(
                "argument 'heuristic': expected a dict mapping node ids (int) to floats");
        }
        estimates.emplace_back(NodeId(node), estimate);
    }
    return estimates;
}

// ---- Traversal and components ----

void bind_traversal(nb::class_<PyAlgorithms>& cls) {
    cls.def("bfs",
            [](const PyAlgorithms& self, uint64_t start) {
                // The Python int is taken as a node id directly, and the visiting order the
                // algorithm returns becomes a list of ints.
                return id_list(with_graph(self, [&](auto& g) { return algo::bfs(g, NodeId(start)); }));
            },
            nb::arg("start"), nb::sig("def bfs(self, start: int) -> list[int]"), kBfsDoc)
        .def("dfs",
             [](const PyAlgorithms& self, uint64_t start) {
                 return id_list(with_graph(self, [&](auto& g) { return algo::dfs(g, NodeId(start)); }));
             },
             nb::arg("start"), nb::sig("def dfs(self, start: int) -> list[int]"), kDfsDoc)
        .def("bfs_layers",
             [](const PyAlgorithms& self, uint64_t start) {
                 // Each layer becomes its own list, so the result is a list of lists in layer
                 // order.
                 auto layers =
                     with_graph(self, [&](auto& g) { return algo::bfs_layers(g, NodeId(start)); });
                 nb::list result;
                 for (const auto& layer : layers) result.append(id_list(layer));
                 return result;
             },
             nb::arg("start"), nb::sig("def bfs_layers(self, start: int) -> list[list[int]]"),
             kBfsLayersDoc)
        .def("dfs_all",
             [](const PyAlgorithms& self) {
                 return id_list(with_graph(self, [](auto& g) { return algo::dfs_all(g); }));
             },
             nb::sig("def dfs_all(self) -> list[int]"), kDfsAllDoc)
        .def("connected_components",
             [](const PyAlgorithms& self) {
                 // Component numbers are handed to the shared results helper with their kind tag
                 // instead of being built into a dict here.
                 return self.results->uints(
                     ResultKind::kComponents,
                     with_graph(self, [](auto& g) { return algo::connected_components(g); }));
             },
             nb::sig("def connected_components(self) -> dict[int, int]"),
             kConnectedComponentsDoc)
        .def("connected_component_count",
             [](const PyAlgorithms& self) {
                 return with_graph(self, [](auto& g) { return algo::connected_component_count(g); });
             },
             nb::sig("def connected_component_count(self) -> int"), kConnectedComponentCountDoc)
        .def("strongly_connected_components",
             [](const PyAlgorithms& self) {
                 return scc_lists(with_graph(
                     self, [](auto& g) { return algo::strongly_connected_components(g); }));
             },
             nb::sig("def strongly_connected_components(self) -> list[list[int]]"),
             kStronglyConnectedComponentsDoc)
        .def("topological_sort",
             [](const PyAlgorithms& self) -> nb::object {
                 // An empty optional from the algorithm becomes None; otherwise the order becomes
                 // a list of ids.
                 auto order = with_graph(self, [](auto& g) { return algo::topological_sort(g); });
                 if (!order) return nb::none();
                 return id_list(*order);
             },
             nb::sig("def topological_sort(self) -> list[int] | None"), kTopologicalSortDoc)
        .def("is_dag",
             [](const PyAlgorithms& self) {
                 return with_graph(self, [](auto& g) { return algo::is_dag(g); });
             },
             nb::sig("def is_dag(self) -> bool"), kIsDagDoc);
}

// ---- Shortest paths ----

nb::object dijkstra(const PyAlgorithms& self, uint64_t source, std::optional<uint64_t> target,
                    const OptionalName& weight) {
    // With a target the call returns one path tuple or None; without one it returns a dict of
    // distances by node. Both routes raise ValueError on negative weights before searching.
    if (target) {
        return path_tuple(with_non_negative_weights(self, weight, [&](auto& g) {
            return algo::dijkstra_path(g, NodeId(source), NodeId(*target), name_of(weight));
        }));
    }
    auto result = with_non_negative_weights(
        self, weight, [&](auto& g) { return algo::dijkstra(g, NodeId(source), name_of(weight)); });
    return float_dict(result.distances);
}

nb::dict bellman_ford(const PyAlgorithms& self, uint64_t source, const OptionalName& weight) {
    // Bellman-Ford skips the non-negative check and reports negative cycles in its own result.
    auto result = with_graph(
        self, [&](auto& g) { return algo::bellman_ford(g, NodeId(source), name_of(weight)); });
    nb::dict dict;
    dict["distances"] = float_dict(result.distances);
    dict["predecessors"] = id_dict(result.predecessors, py_id);
    dict["has_negative_cycle"] = nb::bool_(result.has_negative_cycle);
    return dict;
}

nb::dict floyd_warshall(const PyAlgorithms& self, const OptionalName& weight) {
    auto result =
        with_graph(self, [&](auto& g) { return algo::floyd_warshall(g, name_of(weight)); });
    // The distance matrix is n by n in row-major order over the result's index: entry i * n + j
    // holds the distance from node i to node j, so with n = 3 the pair (1, 2) sits at position 5.
    const size_t n = result.index.size();
    nb::dict dict;
    for (size_t i = 0; i < n; ++i) {
        // The source id object is built once per row and shared by that row's key tuples.
        nb::object source = py_id(result.index.node(static_cast<algo::Index>(i)));
        for (size_t j = 0; j < n; ++j) {
            double d = result.matrix[i * n + j];
            // Infinite entries are left out, so only pairs with a finite distance become keys.
            if (d == std::numeric_limits<double>::infinity()) continue;
            nb::object key =
                nb::make_tuple(source, py_id(result.index.node(static_cast<algo::Index>(j))));
            if (PyDict_SetItem(dict.ptr(), key.ptr(), py_float(d).ptr()) != 0) {
                throw nb::python_error();
            }
        }
    }
    return dict;
}

void bind_shortest_paths(nb::class_<PyAlgorithms>& cls) {
    // target and weight accept None, which selects the all-distances form and passes no weight
    // name.
    cls.def("dijkstra", &dijkstra, nb::arg("source"), nb::arg("target").none() = nb::none(),
            nb::arg("weight").none() = nb::none(),
            nb::sig("def dijkstra(self, source: int, target: int | None = None, "
                    "weight: str | None = None) -> dict[int, float] | tuple[float, list[int]] | "
                    "None"),
            kDijkstraDoc)
        .def("astar",
             [](const PyAlgorithms& self, uint64_t source, uint64_t target,
                std::optional<nb::dict> heuristic, const OptionalName& weight) {
                 // The heuristic is converted before the graph is read, so a bad dict raises
                 // TypeError without taking the lock; the pointer stays null when no dict was
                 // given, which is distinct from passing an empty dict.
                 algo::Heuristic estimates = heuristic_from_py(heuristic);
                 return path_tuple(with_non_negative_weights(self, weight, [&](auto& g) {
                     return algo::astar(g, NodeId(source), NodeId(target),
                                        heuristic ? &estimates : nullptr, name_of(weight));
                 }));
             },
             nb::arg("source"), nb::arg("target"), nb::arg("heuristic").none() = nb::none(),
             nb::arg("weight").none() = nb::none(),
             nb::sig("def astar(self, source: int, target: int, heuristic: dict[int, float] | "
                     "None = None, weight: str | None = None) -> tuple[float, list[int]] | None"),
             kAstarDoc)
        .def("bellman_ford", &bellman_ford, nb::arg("source"),
             nb::arg("weight").none() = nb::none(),
             nb::sig("def bellman_ford(self, source: int, weight: str | None = None) -> dict"),
             kBellmanFordDoc)
        .def("floyd_warshall", &floyd_warshall, nb::arg("weight").none() = nb::none(),
             nb::sig("def floyd_warshall(self, weight: str | None = None) -> "
                     "dict[tuple[int, int], float]"),
             kFloydWarshallDoc);
}

// ---- Centrality ----

nb::dict degree_centrality(const PyAlgorithms& self, bool normalized) {
    // Normalized scores come back as a flat dict of floats; otherwise each node maps to a dict of
    // its three integer degrees.
    if (normalized) {
        return float_dict(
            with_graph(self, [](auto& g) { return algo::degree_centrality_normalized(g); }));
    }
    auto result = with_graph(self, [](auto& g) { return algo::degree_centrality(g); });
    nb::dict dict;
    // The three degree lists are read in parallel by position and each node is keyed from
    // total_degree, so they must list the same nodes in the same order.
    for (size_t i = 0; i < result.total_degree.size(); ++i) {
        nb::dict counts;
        counts["in_degree"] = py_uint(result.in_degree[i].second);
        counts["out_degree"] = py_uint(result.out_degree[i].second);
        counts["total_degree"] = py_uint(result.total_degree[i].second);
        dict[py_id(result.total_degree[i].first)] = counts;
    }
    return dict;
}

void bind_centrality(nb::class_<PyAlgorithms>& cls) {
    cls.def("degree_centrality", &degree_centrality, nb::arg("normalized") = false,
            nb::sig("def degree_centrality(self, normalized: bool = False) -> dict"),
            kDegreeCentralityDoc)
        .def("pagerank",
             [](const PyAlgorithms& self, double damping, int64_t max_iterations,
                double tolerance) {
                 // Arguments are validated before the lock is taken: damping within the unit
                 // interval, max_iterations and tolerance not negative.
                 require(algo::check_unit_interval("damping", damping));
                 require(algo::check_non_negative("max_iterations", max_iterations));
                 require(algo::check_non_negative("tolerance", tolerance));
                 return float_dict(with_graph(self, [&](auto& g) {
                     return algo::pagerank(g, damping, max_iterations, tolerance);
                 }));
             },
             nb::arg("damping") = 0.85, nb::arg("max_iterations") = 100,
             nb::arg("tolerance") = 1e-6,
             nb::sig("def pagerank(self, damping: float = 0.85, max_iterations: int = 100, "
                     "tolerance: float = 1e-06) -> dict[int, float]"),
             kPagerankDoc)
        .def("betweenness_centrality",
             [](const PyAlgorithms& self, bool normalized) {
                 return float_dict(with_graph(
                     self, [&](auto& g) { return algo::betweenness_centrality(g, normalized); }));
             },
             nb::arg("normalized") = true,
             nb::sig("def betweenness_centrality(self, normalized: bool = True) -> "
                     "dict[int, float]"),
             kBetweennessCentralityDoc)
        .def("closeness_centrality",
             [](const PyAlgorithms& self, bool wf_improved) {
                 return float_dict(with_graph(
                     self, [&](auto& g) { return algo::closeness_centrality(g, wf_improved); }));
             },
             nb::arg("wf_improved") = false,
             nb::sig("def closeness_centrality(self, wf_improved: bool = False) -> "
                     "dict[int, float]"),
             kClosenessCentralityDoc);
}

// ---- Communities ----

algo::LouvainMethod louvain_method(std::string_view method) {
    // Names must match exactly; anything else raises ValueError before the graph is read.
    if (method == "single_level") return algo::LouvainMethod::SingleLevel;
    if (method == "multilevel") return algo::LouvainMethod::MultiLevel;
    if (method == "leiden") return algo::LouvainMethod::Leiden;
    throw nb::value_error(
        "method must be 'single_level', 'multilevel' or 'leiden'");
}

nb::dict louvain(const PyAlgorithms& self, double resolution, const std::string& method,
                 const OptionalName& weight) {
    // The resolution check and the method lookup can both raise before any graph work; the weight
    // name goes into the options and also into the non-negative weight check.
    require(algo::check_non_negative("resolution", resolution));
    algo::LouvainOptions options{
        .resolution = resolution, .method = louvain_method(method), .weight = name_of(weight)};
    auto result = with_non_negative_weights(
        self, weight, [&](auto& g) { return algo::louvain(g, options); });
    nb::dict dict;
    dict["communities"] = uint_dict(result.communities);
    dict["modularity"] = py_float(result.modularity);
    dict["num_communities"] = py_uint(result.num_communities);
    return dict;
}

void bind_communities(nb::class_<PyAlgorithms>& cls) {
    cls.def("label_propagation",
            [](const PyAlgorithms& self, int64_t max_iterations) {
                // max_iterations must be non-negative; the check raises before the graph is read.
                require(algo::check_non_negative("max_iterations", max_iterations));
                return uint_dict(with_graph(
                    self, [&](auto& g) { return algo::label_propagation(g, max_iterations); }));
            },
            nb::arg("max_iterations") = 100,
            nb::sig("def label_propagation(self, max_iterations: int = 100) -> dict[int, int]"),
            kLabelPropagationDoc)
        .def("louvain", &louvain, nb::arg("resolution") = 1.0,
             nb::arg("method") = "single_level", nb::arg("weight").none() = nb::none(),
             nb::sig("def louvain(self, resolution: float = 1.0, method: str = 'single_level', "
                     "weight: str | None = None) -> dict"),
             kLouvainDoc);
}

// ---- Spanning trees and flows ----

nb::dict max_flow(const PyAlgorithms& self, uint64_t source, uint64_t sink,
                  const OptionalName& capacity) {
    auto result = with_graph(self, [&](auto& g) {
        return algo::max_flow(g, NodeId(source), NodeId(sink), name_of(capacity));
    });
    // An empty result is reported as a ValueError about the source or sink.
    if (!result) invalid_endpoints();
    nb::list edges;
    // Each entry of flow_edges becomes a (source, target, flow) tuple.
    for (const auto& e : result->flow_edges) {
        edges.append(nb::make_tuple(py_id(e.source), py_id(e.target), py_float(e.flow)));
    }
    nb::dict dict;
    dict["max_flow"] = py_float(result->max_flow);
    dict["flow_edges"] = edges;
    return dict;
}

// Works like max_flow with a separate cost property name, adding total_cost and a fourth cost
// element to each flow tuple.
nb::dict min_cost_max_flow(const PyAlgorithms& self, uint64_t source, uint64_t sink,
                           const OptionalName& capacity, const OptionalName& cost) {
    auto result = with_graph(self, [&](auto& g) {
        return algo::min_cost_max_flow(g, NodeId(source), NodeId(sink), name_of(capacity),
                                       name_of(cost));
    });
    if (!result) invalid_endpoints();
    nb::list edges;
    for (const auto& e : result->flow_edges) {
        edges.append(nb::make_tuple(py_id(e.source), py_id(e.target), py_float(e.flow),
                                    py_float(e.cost)));
    }
    nb::dict dict;
    dict["max_flow"] = py_float(result->max_flow);
    dict["total_cost"] = py_float(result->total_cost);
    dict["flow_edges"] = edges;
    return dict;
}

void bind_trees_and_flows(nb::class_<PyAlgorithms>& cls) {
    cls.def("kruskal",
            [](const PyAlgorithms& self, const OptionalName& weight) {
                return mst_dict(
                    with_graph(self, [&](auto& g) { return algo::kruskal(g, name_of(weight)); }));
            },
            nb::arg("weight").none() = nb::none(),
            nb::sig("def kruskal(self, weight: str | None = None) -> dict"), kKruskalDoc)
        .def("prim",
             [](const PyAlgorithms& self, const OptionalName& weight,
                std::optional<uint64_t> start) {
                 // Without start, no root is passed and the choice is left to prim.
                 std::optional<NodeId> root;
                 if (start) root = NodeId(*start);
                 return mst_dict(
                     with_graph(self, [&](auto& g) { return algo::prim(g, name_of(weight), root); }));
             },
             nb::arg("weight").none() = nb::none(), nb::arg("start").none() = nb::none(),
             nb::sig("def prim(self, weight: str | None = None, start: int | None = None) -> dict"),
             kPrimDoc)
        .def("max_flow", &max_flow, nb::arg("source"), nb::arg("sink"),
             nb::arg("capacity").none() = nb::none(),
             nb::sig("def max_flow(self, source: int, sink: int, capacity: str | None = None) -> "
                     "dict"),
             kMaxFlowDoc)
        .def("min_cost_max_flow", &min_cost_max_flow, nb::arg("source"), nb::arg("sink"),
             nb::arg("capacity").none() = nb::none(), nb::arg("cost").none() = nb::none(),
             nb::sig("def min_cost_max_flow(self, source: int, sink: int, capacity: str | None = "
                     "None, cost: str | None = None) -> dict"),
             kMinCostMaxFlowDoc);
}

// ---- Structure ----

void bind_structure(nb::class_<PyAlgorithms>& cls) {
    cls.def("articulation_points",
            [](const PyAlgorithms& self) {
                return id_list(with_graph(self, [](auto& g) { return algo::articulation_points(g); }));
            },
            nb::sig("def articulation_points(self) -> list[int]"), kArticulationPointsDoc)
        .def("bridges",
             [](const PyAlgorithms& self) {
                 // Each bridge comes back as a (u, v) pair of node ids.
                 auto found = with_graph(self, [](auto& g) { return algo::bridges(g); });
                 nb::list list;
                 for (const auto& [u, v] : found) list.append(nb::make_tuple(py_id(u), py_id(v)));
                 return list;
             },
             nb::sig("def bridges(self) -> list[tuple[int, int]]"), kBridgesDoc)
        .def("kcore",
             [](const PyAlgorithms& self, std::optional<uint64_t> k) -> nb::object {
                 // The full decomposition is computed even when k is given; k then selects the
                 // node list of the k-core, and without it every core number is returned.
                 auto result = with_graph(self, [](auto& g) { return algo::kcore_decomposition(g); });
                 if (k) return id_list(result.k_core(*k));
                 return self.results->uints(ResultKind::kCoreNumbers, result.core_numbers);
             },
             nb::arg("k").none() = nb::none(),
             nb::sig("def kcore(self, k: int | None = None) -> dict[int, int] | list[int]"),
             kKcoreDoc);
}

}  // namespace

// Registers the Algorithms class with its fixed repr and each method group, then the compact graph
// bindings on the same module.
void bind_algorithms(nb::module_& m) {
    nb::class_<PyAlgorithms> cls(m, "Algorithms", kAlgorithmsClassDoc);
    cls.def("__repr__", [](const PyAlgorithms&) { return "Algorithms()"; });
    bind_traversal(cls);
    bind_shortest_paths(cls);
    bind_centrality(cls);
    bind_communities(cls);
    bind_trees_and_flows(cls);
    bind_structure(cls);
    bind_compact_graph(m);
}

}  // namespace korvane::python
