"""db.algorithms: documented cases, argument handling, and cross-checks against NetworkX on
random graphs where the two definitions coincide."""

import math
import random

import networkx as nx
import pytest

import korvane


def build(db, n, edges):
    """Creates n nodes (ids 0..n-1) and the given (u, v, weight) edges."""
    ids = [db.create_node(["N"]).id for _ in range(n)]
    assert ids == list(range(n))
    for u, v, w in edges:
        db.create_edge(u, v, "E", {"w": w})
    return db.algorithms


def random_edges(rng, n, m, simple=False, undirected_simple=False):
    edges, seen = [], set()
    while len(edges) < m:
        u, v = rng.randrange(n), rng.randrange(n)
        if simple or undirected_simple:
            key = frozenset((u, v)) if undirected_simple else (u, v)
            if u == v or key in seen:
                continue
            seen.add(key)
        edges.append((u, v, float(rng.randint(1, 20))))
    return edges


def nx_digraph(n, edges):
    g = nx.DiGraph()
    g.add_nodes_from(range(n))
    g.add_weighted_edges_from(edges, weight="w")
    return g


SEEDS = [1, 2, 3]


# ---- Documented cases ----

def test_missing_nodes_give_empty_results(db):
    algorithms = db.algorithms
    assert algorithms.dijkstra(1) == {}
    assert algorithms.dijkstra(1, 2) is None
    assert algorithms.bfs(1) == []
    assert algorithms.astar(1, 2) is None
    with pytest.raises(ValueError, match="^Invalid source or sink node$"):
        algorithms.max_flow(1, 99)
    with pytest.raises(ValueError, match="^Invalid source or sink node$"):
        algorithms.min_cost_max_flow(1, 99)


def test_empty_database(db):
    algorithms = db.algorithms
    assert algorithms.topological_sort() == []
    assert algorithms.is_dag() is True
    assert algorithms.connected_component_count() == 0
    assert algorithms.louvain() == {"communities": {}, "modularity": 0.0, "num_communities": 0}
    assert algorithms.kruskal() == {"edges": [], "total_weight": 0.0}


def test_single_node(db):
    algorithms = build(db, 1, [])
    assert algorithms.degree_centrality() == {
        0: {"in_degree": 0, "out_degree": 0, "total_degree": 0}}
    assert algorithms.degree_centrality(normalized=True) == {0: 0.0}
    assert algorithms.pagerank() == {0: 1.0}


def test_result_shapes_on_a_small_graph(db):
    # 0 -> 1 -> 2 -> 0 is a cycle; 2 -> 3 hangs off it.
    algorithms = build(db, 4, [(0, 1, 2.0), (1, 2, 2.0), (2, 0, 2.0), (2, 3, 5.0)])
    assert algorithms.bfs(0) == [0, 1, 2, 3]
    assert algorithms.dfs(0) == [3, 2, 1, 0]
    assert algorithms.bfs_layers(0) == [[0], [1], [2], [3]]
    assert sorted(map(sorted, algorithms.strongly_connected_components())) == [[0, 1, 2], [3]]
    assert algorithms.topological_sort() is None and algorithms.is_dag() is False
    assert algorithms.dijkstra(0, 3, weight="w") == (9.0, [0, 1, 2, 3])
    assert algorithms.dijkstra(0, weight="w") == {0: 0.0, 1: 2.0, 2: 4.0, 3: 9.0}
    assert algorithms.astar(0, 3, heuristic={1: 1.0}, weight="w") == (9.0, [0, 1, 2, 3])
    bf = algorithms.bellman_ford(0)
    assert bf == {"distances": {0: 0.0, 1: 1.0, 2: 2.0, 3: 3.0},
                  "predecessors": {1: 0, 2: 1, 3: 2}, "has_negative_cycle": False}
    fw = algorithms.floyd_warshall()
    assert fw[(3, 3)] == 0.0 and (3, 0) not in fw and fw[(1, 0)] == 2.0
    assert algorithms.kcore() == {0: 2, 1: 2, 2: 2, 3: 1}
    assert algorithms.kcore(k=0) == [0, 1, 2, 3]
    assert algorithms.kcore(2) == [0, 1, 2]
    assert algorithms.articulation_points() == [2]
    assert algorithms.bridges() == [(2, 3)]
    mst = algorithms.prim(weight="w", start=3)
    assert mst["edges"][0] == (3, 2, 5.0) and mst["total_weight"] == 9.0
    flow = algorithms.min_cost_max_flow(0, 3, cost="w")
    assert flow == {"max_flow": 1.0, "total_cost": 9.0,
                    "flow_edges": [(0, 1, 1.0, 2.0), (1, 2, 1.0, 2.0), (2, 3, 1.0, 5.0)]}
    louvain = algorithms.louvain(resolution=1.0)
    assert set(louvain) == {"communities", "modularity", "num_communities"}
    assert set(algorithms.label_propagation(max_iterations=0).values()) <= {0, 1, 2, 3}


def test_pagerank_iteration_limits(db):
    algorithms = build(db, 4, [(0, 1, 1.0), (1, 2, 1.0)])
    assert algorithms.pagerank(max_iterations=0) == {i: 0.25 for i in range(4)}
    scores = algorithms.pagerank(damping=0.5, tolerance=1e-12)
    assert math.isclose(sum(scores.values()), 1.0)


def test_repr_docstrings_and_keywords(db):
    algorithms = db.algorithms
    assert repr(algorithms) == "Algorithms()"
    assert "Accessible via `db.algorithms` property." in type(algorithms).__doc__
    assert "Dijkstra's shortest path algorithm.\n\nArgs:" in algorithms.dijkstra.__doc__
    assert "Returns:" in algorithms.kcore.__doc__
    build(db, 2, [(0, 1, 3.0)])
    assert algorithms.dijkstra(source=0, target=1, weight="w") == (3.0, [0, 1])
    assert algorithms.prim(start=None, weight=None)["total_weight"] == 1.0


@pytest.mark.parametrize("call", [
    lambda a: a.bfs("0"),
    lambda a: a.bfs(-1),
    lambda a: a.dijkstra(0, weight=5),
    lambda a: a.astar(0, 1, heuristic=[1, 2]),
    lambda a: a.astar(0, 1, heuristic={"x": 1.0}),
    lambda a: a.astar(0, 1, heuristic={0: "far"}),
    lambda a: a.pagerank(damping="high"),
    lambda a: a.kcore(k=1.5),
])
def test_argument_errors_raise_type_error(db, call):
    with pytest.raises(TypeError):
        call(db.algorithms)


def test_algorithms_see_committed_changes_and_outlive_the_database_object(db):
    algorithms = build(db, 3, [(0, 1, 1.0)])
    assert algorithms.connected_component_count() == 2
    db.create_edge(1, 2, "E")
    assert algorithms.connected_component_count() == 1
    db.delete_node(1)
    assert algorithms.connected_component_count() == 2


# ---- Cross-checks against NetworkX ----

@pytest.mark.parametrize("seed", SEEDS)
def test_pagerank_matches_networkx_without_dangling_nodes(seed):
    rng = random.Random(seed)
    n = 60
    edges = random_edges(rng, n, 240, simple=True)
    edges += [(u, (u + 1) % n, 1.0) for u in range(n) if (u, (u + 1) % n) not in
              {(a, b) for a, b, _ in edges}]
    ours = build(korvane.KorvaneDB(), n, edges).pagerank(tolerance=1e-12, max_iterations=500)
    theirs = nx.pagerank(nx_digraph(n, edges), alpha=0.85, tol=1e-14, weight=None)
    for node in range(n):
        assert ours[node] == pytest.approx(theirs[node], abs=1e-9)


@pytest.mark.parametrize("seed", SEEDS)
def test_components_match_networkx_as_partitions(seed):
    rng = random.Random(seed)
    n = 80
    edges = random_edges(rng, n, 70)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx_digraph(n, edges)

    def partition(groups):
        return sorted(sorted(group) for group in groups)

    weak = algorithms.connected_components()
    by_number = {}
    for node, number in weak.items():
        by_number.setdefault(number, []).append(node)
    assert partition(by_number.values()) == partition(nx.weakly_connected_components(g))
    assert sorted(by_number) == list(range(len(by_number)))
    assert weak[0] == 0
    assert partition(algorithms.strongly_connected_components()) == partition(
        nx.strongly_connected_components(g))


@pytest.mark.parametrize("seed", SEEDS)
def test_dijkstra_distances_match_networkx(seed):
    rng = random.Random(seed)
    n = 100
    edges = random_edges(rng, n, 400)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx.MultiDiGraph()
    g.add_nodes_from(range(n))
    g.add_weighted_edges_from(edges, weight="w")
    theirs = nx.single_source_dijkstra_path_length(g, 0, weight="w")
    assert algorithms.dijkstra(0, weight="w") == pytest.approx(theirs)
    target = max(theirs, key=theirs.get)
    distance, path = algorithms.dijkstra(0, target, weight="w")
    assert distance == pytest.approx(theirs[target])
    assert path[0] == 0 and path[-1] == target
    bf = algorithms.bellman_ford(0, weight="w")
    assert bf["distances"] == pytest.approx(theirs) and not bf["has_negative_cycle"]


@pytest.mark.parametrize("seed", SEEDS)
def test_betweenness_and_closeness_match_networkx(seed):
    rng = random.Random(seed)
    n = 50
    edges = random_edges(rng, n, 150, simple=True)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx_digraph(n, edges)
    raw = nx.betweenness_centrality(g, normalized=False)
    ours = algorithms.betweenness_centrality(normalized=False)
    assert ours == pytest.approx(raw)
    # Normalisation uses factor 2 / ((n - 1)(n - 2)) for directed graphs.
    scale = 2.0 / ((n - 1) * (n - 2))
    assert algorithms.betweenness_centrality() == pytest.approx(
        {v: s * scale for v, s in raw.items()})
    # Closeness here follows out-edges; NetworkX's follows in-edges.
    for wf in (False, True):
        theirs = nx.closeness_centrality(g.reverse(), wf_improved=wf)
        assert algorithms.closeness_centrality(wf_improved=wf) == pytest.approx(theirs)


def test_betweenness_shared_across_threads_matches_networkx():
    # Large enough that the sources are split between threads.
    rng = random.Random(17)
    n = 500
    edges = random_edges(rng, n, 4000, simple=True)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    raw = nx.betweenness_centrality(nx_digraph(n, edges), normalized=False)
    assert algorithms.betweenness_centrality(normalized=False) == pytest.approx(raw, rel=1e-9)


@pytest.mark.parametrize("seed", SEEDS)
def test_structure_matches_networkx_on_simple_graphs(seed):
    rng = random.Random(seed)
    n = 60
    edges = random_edges(rng, n, 75, undirected_simple=True)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx.Graph()
    g.add_nodes_from(range(n))
    g.add_weighted_edges_from(edges, weight="w")
    assert algorithms.kcore() == nx.core_number(g)
    assert sorted(algorithms.articulation_points()) == sorted(nx.articulation_points(g))
    bridges = algorithms.bridges()
    assert all(u < v for u, v in bridges)
    assert sorted(bridges) == sorted(tuple(sorted(e)) for e in nx.bridges(g))
    tree_weight = nx.minimum_spanning_tree(g, weight="w").size(weight="w")
    assert algorithms.kruskal(weight="w")["total_weight"] == pytest.approx(tree_weight)
    assert len(algorithms.kruskal(weight="w")["edges"]) == n - nx.number_connected_components(g)


@pytest.mark.parametrize("seed", SEEDS)
def test_max_flow_value_matches_networkx(seed):
    rng = random.Random(seed)
    n = 40
    edges = random_edges(rng, n, 200, simple=True)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx_digraph(n, edges)
    expected = nx.maximum_flow_value(g, 0, n - 1, capacity="w")
    result = algorithms.max_flow(0, n - 1, capacity="w")
    assert result["max_flow"] == pytest.approx(expected)
    assert algorithms.min_cost_max_flow(0, n - 1, capacity="w")["max_flow"] == pytest.approx(
        expected)
    # Conservation: what leaves the source arrives at the sink.
    out_of_source = sum(f for u, _, f in result["flow_edges"] if u == 0)
    into_sink = sum(f for _, v, f in result["flow_edges"] if v == n - 1)
    assert out_of_source == pytest.approx(expected) and into_sink == pytest.approx(expected)


def test_louvain_modularity_matches_networkx():
    rng = random.Random(5)
    n = 80
    edges = random_edges(rng, n, 200, undirected_simple=True)
    result = build(korvane.KorvaneDB(), n, edges).louvain()
    groups = {}
    for node, community in result["communities"].items():
        groups.setdefault(community, set()).add(node)
    g = nx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from((u, v) for u, v, _ in edges)
    assert result["num_communities"] == len(groups)
    assert result["modularity"] == pytest.approx(nx.community.modularity(g, groups.values()))


def test_repeated_calls_follow_every_commit():
    db = korvane.KorvaneDB()
    a, b, c = (db.create_node([]).id for _ in range(3))
    db.create_edge(a, b, "T")
    assert db.algorithms.bfs(a) == [a, b]
    db.create_edge(b, c, "T")
    assert db.algorithms.bfs(a) == [a, b, c]
    tx = db.begin_transaction()
    tx.execute("DELETE n")
    assert db.algorithms.bfs(a) == [a, b, c]
    tx.commit()
    assert db.algorithms.bfs(a) == []


def weak_numbers(nodes, edges):
    """Component numbers as documented, from NetworkX: first appearance in node-id order."""
    g = nx.Graph()
    g.add_nodes_from(nodes)
    g.add_edges_from(edges.values())
    first, numbers = {}, {}
    component_of = {node: min(c) for c in nx.connected_components(g) for node in c}
    for node in sorted(nodes):
        numbers[node] = first.setdefault(component_of[node], len(first))
    return numbers, nx.core_number(g)


# Each change is made after calls whose results the caller then spoils: the next calls must
# follow the change and echo neither the spoiled nor the earlier dicts.
@pytest.mark.parametrize("change", ["merge", "split", "cycle edge deleted", "merged then split",
                                    "new node", "deleted node", "none"])
def test_component_and_core_dicts_follow_each_change(change):
    db = korvane.KorvaneDB()
    nodes = [db.create_node(["N"]).id for _ in range(8)]
    edges = {}
    for u, v in [(0, 1), (1, 2), (2, 0), (3, 4), (5, 6)]:
        edges[db.create_edge(nodes[u], nodes[v], "E").id] = (nodes[u], nodes[v])
    algorithms = db.algorithms
    for spoiled in (algorithms.connected_components(), algorithms.kcore()):
        spoiled[nodes[0]] = 99
        del spoiled[nodes[7]]
    if change == "merge":
        edges[db.create_edge(nodes[2], nodes[5], "E").id] = (nodes[2], nodes[5])
    elif change == "split":
        bridge = next(e for e, ends in edges.items() if ends == (nodes[3], nodes[4]))
        db.delete_edge(bridge)
        del edges[bridge]
    elif change == "cycle edge deleted":
        edge = next(e for e, ends in edges.items() if ends == (nodes[2], nodes[0]))
        db.delete_edge(edge)
        del edges[edge]
    elif change == "merged then split":
        joining = db.create_edge(nodes[2], nodes[5], "E").id
        assert algorithms.connected_components()[nodes[5]] == 0
        db.delete_edge(joining)
    elif change == "new node":
        nodes.append(db.create_node(["N"]).id)
        edges[db.create_edge(nodes[-1], nodes[7], "E").id] = (nodes[-1], nodes[7])
    elif change == "deleted node":
        gone = nodes.pop(1)
        for edge in [e for e, ends in edges.items() if gone in ends]:
            db.delete_edge(edge)
            del edges[edge]
        db.delete_node(gone)
    components, cores = weak_numbers(nodes, edges)
    assert algorithms.connected_components() == components
    assert db.algorithms.kcore() == cores


# ---- Parameter domains ----

@pytest.mark.parametrize("call, name", [
    (lambda a: a.pagerank(damping=5), "damping"),
    (lambda a: a.pagerank(damping=-0.1), "damping"),
    (lambda a: a.pagerank(damping=float("nan")), "damping"),
    (lambda a: a.pagerank(max_iterations=-1), "max_iterations"),
    (lambda a: a.pagerank(tolerance=-1e-6), "tolerance"),
    (lambda a: a.pagerank(tolerance=float("nan")), "tolerance"),
    (lambda a: a.label_propagation(max_iterations=-1), "max_iterations"),
    (lambda a: a.louvain(resolution=-1), "resolution"),
    (lambda a: a.louvain(method="fastest"), "method"),
    (lambda a: a.louvain(method="multilevel", weight="w"), "weight"),
    (lambda a: a.dijkstra(0, weight="w"), "weight"),
    (lambda a: a.dijkstra(0, 2, weight="w"), "weight"),
    (lambda a: a.astar(0, 2, weight="w"), "weight"),
])
def test_parameters_outside_their_domain_raise_value_error(call, name):
    algorithms = build(korvane.KorvaneDB(), 3, [(0, 1, 1.0), (1, 2, -2.0)])
    with pytest.raises(ValueError, match=name):
        call(algorithms)


def test_nan_weight_is_refused_by_dijkstra_but_negative_weights_serve_the_others():
    algorithms = build(korvane.KorvaneDB(), 3, [(0, 1, float("nan")), (1, 2, -2.0)])
    with pytest.raises(ValueError, match="weight"):
        algorithms.dijkstra(0, weight="w")
    algorithms = build(korvane.KorvaneDB(), 3, [(0, 1, 3.0), (1, 2, -2.0)])
    assert algorithms.bellman_ford(0, weight="w")["distances"] == {0: 0.0, 1: 3.0, 2: 1.0}
    assert algorithms.kruskal(weight="w")["total_weight"] == 1.0
    assert algorithms.prim(weight="w")["total_weight"] == 1.0
    assert algorithms.pagerank(damping=0.0, max_iterations=0)  # edges of the domain are fine
    assert algorithms.dijkstra(0) == {0: 0.0, 1: 1.0, 2: 2.0}  # no weight: all weigh 1.0


# ---- Kruskal over multigraphs ----

@pytest.mark.parametrize("seed", SEEDS)
def test_kruskal_agrees_with_prim_and_networkx_on_random_multigraphs(seed):
    rng = random.Random(seed)
    n = 30
    edges = [(rng.randrange(n), rng.randrange(n), float(rng.randint(-5, 20))) for _ in range(120)]
    algorithms = build(korvane.KorvaneDB(), n, edges)
    g = nx.MultiGraph()
    g.add_nodes_from(range(n))
    g.add_weighted_edges_from(edges, weight="w")
    expected = nx.minimum_spanning_tree(g, weight="w").size(weight="w")
    kruskal = algorithms.kruskal(weight="w")
    assert kruskal["total_weight"] == pytest.approx(expected)
    assert sum(w for _, _, w in kruskal["edges"]) == pytest.approx(expected)
    assert len(kruskal["edges"]) == n - nx.number_connected_components(g)
    if nx.is_connected(g):
        assert algorithms.prim(weight="w")["total_weight"] == pytest.approx(expected)


def test_kruskal_takes_the_lighter_of_two_opposite_edges():
    algorithms = build(korvane.KorvaneDB(), 2, [(0, 1, 5.0), (1, 0, 1.0)])
    assert algorithms.kruskal(weight="w") == {"edges": [(1, 0, 1.0)], "total_weight": 1.0}


# ---- Louvain levels ----

def planted_partition(rng, groups, size, p_in, p_out):
    edges = []
    n = groups * size
    for u in range(n):
        for v in range(u + 1, n):
            if rng.random() < (p_in if u // size == v // size else p_out):
                edges.append((u, v, 1.0))
    return n, edges


@pytest.mark.parametrize("method", ["multilevel", "leiden"])
def test_louvain_levels_find_planted_communities(method):
    n, edges = planted_partition(random.Random(7), 8, 25, 0.3, 0.01)
    algorithms = build(korvane.KorvaneDB(), n, edges)
    single = algorithms.louvain()
    result = algorithms.louvain(method=method)
    g = nx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from((u, v) for u, v, _ in edges)
    groups = {}
    for node, community in result["communities"].items():
        groups.setdefault(community, set()).add(node)
    assert result["modularity"] == pytest.approx(nx.community.modularity(g, groups.values()))
    assert result["modularity"] >= single["modularity"]
    planted = [set(range(k * 25, (k + 1) * 25)) for k in range(8)]
    assert result["modularity"] >= nx.community.modularity(g, planted) - 1e-9
    assert all(nx.is_connected(g.subgraph(group)) for group in groups.values())


def test_louvain_weight_pulls_nodes_together():
    # A 4-cycle 0-1-2-3; heavy edges 0-1 and 2-3 decide the split.
    edges = [(0, 1, 10.0), (1, 2, 1.0), (2, 3, 10.0), (3, 0, 1.0)]
    algorithms = build(korvane.KorvaneDB(), 4, edges)
    for method in ["single_level", "multilevel", "leiden"]:
        communities = algorithms.louvain(method=method, weight="w")["communities"]
        assert communities[0] == communities[1] != communities[2] == communities[3]


def test_component_calls_from_several_threads_follow_each_write():
    # Calls at once on one graph all bring its kept components up to date.
    from thread_workload import run_on_threads

    rng = random.Random(23)
    db = korvane.KorvaneDB()
    nodes = [db.create_node(["N"]).id for _ in range(3000)]
    edges = {}
    for _ in range(2000):
        u, v = rng.sample(nodes, 2)
        edges[db.create_edge(u, v, "E").id] = (u, v)
    for write in range(6):
        for _ in range(20):
            if write % 2 == 0 and edges:
                gone = rng.choice(sorted(edges))
                db.delete_edge(gone)
                del edges[gone]
            else:
                u = rng.choice(nodes)
                nodes.append(db.create_node(["N"]).id)
                edges[db.create_edge(nodes[-1], u, "E").id] = (nodes[-1], u)
        expected, _ = weak_numbers(nodes, edges)
        results = []
        run_on_threads([lambda: results.append(db.algorithms.connected_components())] * 4)
        assert results == [expected] * 4
