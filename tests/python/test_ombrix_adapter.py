import random

import networkx as nx
import pytest

import korvane
from conftest import documented, text_signature
from korvane import OmbrixAdapter

METHODS = ["dijkstra", "bellman_ford", "astar"]


def load(db, graph, weight="w"):
    """Copies a NetworkX graph with integer keys 0..n-1 into db; node i gets id i."""
    for _ in graph.nodes:
        db.create_node(["N"])
    for u, v, w in graph.edges(data=weight):
        db.create_edge(u, v, "E", None if w is None else {weight: w})
    return db.as_ombrix()


def weighted_digraph(seed, n=25, m=90, low=1, high=9):
    rng = random.Random(seed)
    g = nx.gnm_random_graph(n, m, seed=seed, directed=True)
    for u, v in g.edges:
        g.edges[u, v]["w"] = rng.randint(low, high)
    return g


def test_signatures_and_docstrings():
    cases = {
        "shortest_path": ('shortest_path(self, source, target, weight=None, method="dijkstra")',
                          "Compute shortest path between two nodes."),
        "all_pairs_shortest_paths": ("all_pairs_shortest_paths(self, weight=None)",
                                     "Compute all-pairs shortest paths."),
        "max_flow": ("max_flow(self, source, sink, capacity=None)",
                     "Compute maximum flow in a network."),
        "min_cost_max_flow": ("min_cost_max_flow(self, source, sink, capacity=None, cost=None)",
                              "Compute minimum cost maximum flow."),
        "minimum_spanning_tree": ('minimum_spanning_tree(self, weight=None, method="kruskal")',
                                  "Compute minimum spanning tree."),
        "connected_components": ("connected_components(self)", "Find connected components."),
        "strongly_connected_components": ("strongly_connected_components(self)",
                                          "Find strongly connected components."),
        "topological_sort": ("topological_sort(self)", "Topological sort of the graph."),
        "pagerank": ("pagerank(self, damping=0.85, max_iter=100, tol=1e-6)",
                     "Compute PageRank scores."),
        "betweenness_centrality": ("betweenness_centrality(self, normalized=True)",
                                   "Compute betweenness centrality."),
        "louvain": ("louvain(self, resolution=1.0)", "Detect communities using Louvain algorithm."),
        "articulation_points": ("articulation_points(self)",
                                "Find articulation points (cut vertices)."),
        "bridges": ("bridges(self)", "Find bridges (cut edges)."),
        "graph_stats": ("graph_stats(self)", "Get graph statistics."),
    }
    for name, (signature, summary) in cases.items():
        method = getattr(OmbrixAdapter, name)
        assert text_signature(method) == documented(signature), name
        assert method.__doc__.splitlines()[0] == summary, name
    assert OmbrixAdapter.__doc__.startswith(
        "Ombrix-compatible adapter for Korvane.\n\n"
        "Provides Operations Research style graph algorithms with a Ombrix-compatible API.")
    assert text_signature(korvane.KorvaneDB.as_ombrix) == "as_ombrix(self)"
    doc = korvane.KorvaneDB.as_ombrix.__doc__.splitlines()
    assert doc[0] == "Get a Ombrix-compatible adapter for OR-style algorithms."
    assert "    OmbrixAdapter providing Operations Research style algorithms." in doc
    with pytest.raises(TypeError):
        OmbrixAdapter()


def test_repr_and_graph_stats(db):
    o = db.as_ombrix()
    assert o.graph_stats() == {"nodes": 0, "edges": 0, "density": 0.0, "components": 0}
    assert repr(o) == "OmbrixAdapter(nodes=0, edges=0)"
    a, b = db.create_node([]).id, db.create_node([]).id
    db.create_edge(a, b, "E")
    assert o.graph_stats() == {"nodes": 2, "edges": 1, "density": 0.5, "components": 1}
    c = db.create_node([]).id
    db.create_edge(b, c, "E")
    assert repr(db.as_ombrix()) == "OmbrixAdapter(nodes=3, edges=2)"
    stats = o.graph_stats()
    assert isinstance(stats["density"], float) and stats["density"] == pytest.approx(2 / 6)


@pytest.mark.parametrize("method", METHODS)
def test_path_to_itself_is_empty(db, method):
    load(db, nx.path_graph(3, create_using=nx.DiGraph))
    assert db.as_ombrix().shortest_path(1, 1, method=method) == (0.0, [1])


@pytest.mark.parametrize("method", METHODS)
def test_shortest_paths_agree_with_networkx(db, method):
    g = weighted_digraph(4)
    o = load(db, g)
    for target in range(1, 25):
        got = o.shortest_path(source=0, target=target, weight="w", method=method)
        if not nx.has_path(g, 0, target):
            assert got is None
            continue
        distance, path = got
        assert distance == nx.dijkstra_path_length(g, 0, target, weight="w")
        assert (path[0], path[-1]) == (0, target)
        assert nx.path_weight(g, path, "w") == distance


@pytest.mark.parametrize("method, message", [
    ("Dijkstra", "Unknown method: Dijkstra. Use 'dijkstra', 'bellman_ford', or 'astar'"),
    ("bfs", "Unknown method: bfs. Use 'dijkstra', 'bellman_ford', or 'astar'"),
])
def test_unknown_shortest_path_method(db, method, message):
    load(db, nx.path_graph(2, create_using=nx.DiGraph))
    with pytest.raises(ValueError) as error:
        db.as_ombrix().shortest_path(0, 1, method=method)
    assert str(error.value) == message


def test_bellman_ford_reports_negative_cycle(db):
    g = nx.DiGraph()
    g.add_weighted_edges_from([(0, 1, 1), (1, 2, -3), (2, 1, 1)], weight="w")
    o = load(db, g)
    with pytest.raises(ValueError, match="^Graph contains negative cycle$"):
        o.shortest_path(0, 2, weight="w", method="bellman_ford")
    assert o.shortest_path(0, 2, weight="w", method="dijkstra") is not None


def test_all_pairs_shortest_paths_agree_with_networkx(db):
    g = weighted_digraph(6, n=15, m=40)
    got = load(db, g).all_pairs_shortest_paths(weight="w")
    expected = {(s, t): d for s, lengths in nx.all_pairs_dijkstra_path_length(g, weight="w")
                for t, d in lengths.items()}
    assert got == expected


def test_flows_agree_with_networkx(db):
    # Opposite edges share one residual arc pair, where costs depart from NetworkX's model.
    g = weighted_digraph(8, n=12, m=40)
    g.remove_edges_from([(u, v) for u, v in list(g.edges) if u > v and g.has_edge(v, u)])
    rng = random.Random(5)
    for u, v in g.edges:
        g.edges[u, v]["cost"] = rng.randint(0, 5)
    for _ in g.nodes:
        db.create_node([])
    for u, v, data in g.edges(data=True):
        db.create_edge(u, v, "PIPE", {"cap": data["w"], "cost": data["cost"]})
    o = db.as_ombrix()
    flow = o.max_flow(source=0, sink=11, capacity="cap")
    assert flow["max_flow"] == nx.maximum_flow_value(g, 0, 11, capacity="w")
    out_of_source = sum(f for s, _, f in flow["flow_edges"] if s == 0)
    assert out_of_source == pytest.approx(flow["max_flow"])
    cheap = o.min_cost_max_flow(0, 11, capacity="cap", cost="cost")
    nx_flow = nx.max_flow_min_cost(g, 0, 11, capacity="w", weight="cost")
    assert cheap["max_flow"] == flow["max_flow"]
    assert cheap["total_cost"] == nx.cost_of_flow(g, nx_flow, weight="cost")
    assert all(len(edge) == 4 for edge in cheap["flow_edges"])
    assert set(cheap) == {"max_flow", "total_cost", "flow_edges"}


@pytest.mark.parametrize("call", [
    lambda o: o.max_flow(0, 99),
    lambda o: o.max_flow(99, 0),
    lambda o: o.min_cost_max_flow(0, 99),
])
def test_flows_with_missing_endpoint_raise(db, call):
    o = load(db, nx.path_graph(2, create_using=nx.DiGraph))
    with pytest.raises(ValueError, match="^Invalid source or sink node$"):
        call(o)


@pytest.mark.parametrize("method", ["kruskal", "prim"])
def test_minimum_spanning_tree_agrees_with_networkx(db, method):
    g = weighted_digraph(12, n=20, m=70)
    # Both weigh every edge between two nodes, so the lightest of parallel edges counts.
    undirected = nx.Graph()
    for u, v, w in g.edges(data="w"):
        if not undirected.has_edge(u, v):
            undirected.add_edge(u, v, w=w)
        else:
            undirected.edges[u, v]["w"] = min(w, undirected.edges[u, v]["w"])
    assert nx.is_connected(undirected)
    tree = load(db, g).minimum_spanning_tree(weight="w", method=method)
    expected = nx.minimum_spanning_tree(undirected, weight="w").size(weight="w")
    assert tree["total_weight"] == expected
    assert sum(w for _, _, w in tree["edges"]) == expected
    assert len(tree["edges"]) == 19


@pytest.mark.parametrize("method", ["Kruskal", "boruvka"])
def test_unknown_spanning_tree_method(db, method):
    with pytest.raises(ValueError) as error:
        db.as_ombrix().minimum_spanning_tree(method=method)
    assert str(error.value) == f"Unknown method: {method}. Use 'kruskal' or 'prim'"


def test_components_are_maps_from_node_to_component(db):
    g = nx.DiGraph([(0, 1), (1, 0), (1, 2), (3, 4)])
    o = load(db, g)
    weak = o.connected_components()
    strong = o.strongly_connected_components()
    assert isinstance(strong, dict) and set(strong) == {0, 1, 2, 3, 4}

    def groups(mapping):
        out = {}
        for node, component in mapping.items():
            out.setdefault(component, set()).add(node)
        return sorted(map(sorted, out.values()))

    assert groups(weak) == sorted(map(sorted, nx.weakly_connected_components(g)))
    assert groups(strong) == sorted(map(sorted, nx.strongly_connected_components(g)))


def test_topological_sort(db):
    dag = nx.gnp_random_graph(20, 0.2, seed=3, directed=True)
    dag = nx.DiGraph([(u, v) for u, v in dag.edges if u < v])
    dag.add_nodes_from(range(20))
    order = load(db, dag).topological_sort()
    assert sorted(order) == list(range(20))
    position = {node: i for i, node in enumerate(order)}
    assert all(position[u] < position[v] for u, v in dag.edges)


def test_topological_sort_of_a_cycle_is_none(db):
    assert load(db, nx.cycle_graph(3, create_using=nx.DiGraph)).topological_sort() is None


def test_centrality_agrees_with_networkx(db):
    g = weighted_digraph(14, n=30, m=100)
    o = load(db, g)
    pagerank = o.pagerank(damping=0.9, max_iter=200, tol=1e-10)
    expected = nx.pagerank(g, alpha=0.9, max_iter=200, tol=1e-10)
    assert pagerank.keys() == expected.keys()
    assert all(pagerank[n] == pytest.approx(expected[n], abs=1e-6) for n in expected)
    raw = o.betweenness_centrality(normalized=False)
    assert raw == pytest.approx(nx.betweenness_centrality(g, normalized=False))
    scaled = o.betweenness_centrality()
    assert all(scaled[n] == pytest.approx(raw[n] * 2 / (29 * 28)) for n in raw)


def test_louvain_result_shape(db):
    two_cliques = nx.disjoint_union(nx.complete_graph(5), nx.complete_graph(5))
    two_cliques.add_edge(0, 5)
    result = load(db, nx.DiGraph(two_cliques)).louvain(resolution=1.0)
    assert set(result) == {"communities", "modularity", "num_communities"}
    communities = result["communities"]
    assert len({communities[n] for n in range(5)}) == 1
    assert communities[0] != communities[9]
    assert result["num_communities"] == len(set(communities.values()))
    assert isinstance(result["modularity"], float) and result["modularity"] > 0.3


def test_structure_agrees_with_networkx(db):
    g = nx.Graph([(0, 1), (1, 2), (2, 0), (2, 3), (3, 4), (4, 5), (5, 3), (5, 6)])
    o = load(db, nx.DiGraph([(u, v) for u, v in g.edges]))
    assert sorted(o.articulation_points()) == sorted(nx.articulation_points(g))
    assert sorted(tuple(sorted(b)) for b in o.bridges()) == sorted(
        tuple(sorted(b)) for b in nx.bridges(g))
    assert all(isinstance(b, tuple) for b in o.bridges())


def test_bad_arguments_raise_type_error(db):
    o = load(db, nx.path_graph(2, create_using=nx.DiGraph))
    for call in (lambda: o.shortest_path(-1, 0), lambda: o.max_flow(0, 1, capacity=3),
                 lambda: o.shortest_path(0)):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize("arguments, name", [
    ({"damping": 5}, "damping"), ({"damping": -0.1}, "damping"),
    ({"damping": float("nan")}, "damping"), ({"max_iter": -1}, "max_iter"),
    ({"tol": -1e-6}, "tol"), ({"tol": float("nan")}, "tol"),
])
def test_pagerank_parameters_outside_their_domain_raise_value_error(db, arguments, name):
    o = load(db, nx.path_graph(3, create_using=nx.DiGraph))
    with pytest.raises(ValueError, match=name):
        o.pagerank(**arguments)
    assert o.pagerank(damping=1.0, max_iter=0, tol=0.0).keys() == {0, 1, 2}
