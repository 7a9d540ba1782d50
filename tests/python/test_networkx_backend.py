"""The NetworkX backend: registered with NetworkX's dispatch, same answers, errors and result
types as NetworkX on small graphs. NetworkX's own test suite runs on it in `make test-networkx`."""

import random

import networkx as nx
import pytest

from korvane import networkx_backend


def weighted(graph, seed, low=1, high=9):
    rng = random.Random(seed)
    for u, v, d in graph.edges(data=True):
        d["weight"] = rng.randint(low, high)
        d["capacity"] = rng.randint(low, high)
    return graph


DIRECTED = weighted(nx.gnp_random_graph(40, 0.08, seed=3, directed=True), 1)
UNDIRECTED = weighted(nx.gnp_random_graph(40, 0.08, seed=4), 2)
FAR = max(nx.node_connected_component(UNDIRECTED, 0))
DAG = nx.DiGraph([(u, v) for u, v in nx.gnp_random_graph(30, 0.1, seed=5).edges() if u < v])
DAG.add_nodes_from(range(30))


def listed(result):
    """Generators become lists, sets of components a sorted list of sorted lists."""
    if isinstance(result, (dict, int, float, bool)):
        return result
    items = list(result)
    if items and isinstance(items[0], set):
        return sorted(sorted(c) for c in items)
    return items


CASES = [
    (nx.pagerank, DIRECTED, {}),
    (nx.pagerank, UNDIRECTED, {"alpha": 0.7, "weight": None}),
    (nx.bfs_edges, UNDIRECTED, {"source": 0, "depth_limit": 2}),
    (nx.bfs_edges, DIRECTED, {"source": 1, "reverse": True}),
    (nx.connected_components, UNDIRECTED, {}),
    (nx.weakly_connected_components, DIRECTED, {}),
    (nx.strongly_connected_components, DIRECTED, {}),
    (nx.single_source_shortest_path_length, DIRECTED, {"source": 0, "cutoff": 3}),
    (nx.single_source_dijkstra_path_length, DIRECTED, {"source": 0}),
    (nx.dijkstra_path_length, UNDIRECTED, {"source": 0, "target": FAR}),
    (nx.single_source_bellman_ford_path_length, DIRECTED, {"source": 2}),
    (nx.betweenness_centrality, DIRECTED, {}),
    (nx.betweenness_centrality, UNDIRECTED, {"normalized": False}),
    (nx.closeness_centrality, DIRECTED, {}),
    (nx.closeness_centrality, UNDIRECTED, {"wf_improved": False}),
    (nx.core_number, UNDIRECTED, {}),
    (nx.minimum_spanning_edges, UNDIRECTED, {}),
    (nx.maximum_flow_value, DIRECTED, {"_s": 0, "_t": 5}),
    (nx.topological_sort, DAG, {}),
    (nx.is_directed_acyclic_graph, DIRECTED, {}),
    (nx.articulation_points, UNDIRECTED, {}),
    (nx.bridges, UNDIRECTED, {}),
    (nx.community.label_propagation_communities, UNDIRECTED, {}),
]


def test_the_backend_is_registered():
    assert "korvane" in nx.utils.backends.backends
    assert nx.utils.backends.backend_info["korvane"]["backend_name"] == "korvane"


@pytest.mark.parametrize("function, graph, kwargs", CASES,
                         ids=[f"{c[0].__name__}-{i}" for i, c in enumerate(CASES)])
def test_answers_match_networkx(function, graph, kwargs):
    expected = listed(function(graph, **kwargs))
    actual = listed(function(graph, backend="korvane", **kwargs))
    if isinstance(expected, dict) and any(isinstance(v, float) for v in expected.values()):
        assert actual == pytest.approx(expected)
    else:
        assert actual == expected
    if isinstance(expected, dict):
        assert [type(v) for v in actual.values()] == [type(v) for v in expected.values()]


def test_communities_come_in_networkx_order():
    graph = nx.les_miserables_graph()
    assert list(nx.community.label_propagation_communities(graph, backend="korvane")) == list(
        nx.community.label_propagation_communities(graph))


@pytest.mark.parametrize("seed", [1, 2, 42])
def test_louvain_follows_networkx_seeds(seed):
    for graph in (nx.les_miserables_graph(), UNDIRECTED):
        assert nx.community.louvain_communities(graph, seed=seed, backend="korvane") == (
            nx.community.louvain_communities(graph, seed=seed))


def test_minimum_spanning_tree_keeps_attributes():
    tree = nx.minimum_spanning_tree(UNDIRECTED, backend="korvane")
    expected = nx.minimum_spanning_tree(UNDIRECTED)
    assert dict(tree.nodes) == dict(expected.nodes)
    assert sorted(tree.edges(data=True)) == sorted(expected.edges(data=True))


@pytest.mark.parametrize("call, error", [
    (lambda: nx.single_source_dijkstra_path_length(DIRECTED, 99, backend="korvane"),
     nx.NodeNotFound),
    (lambda: nx.dijkstra_path_length(DIRECTED, 0, 99, backend="korvane"), nx.NetworkXNoPath),
    (lambda: nx.single_source_bellman_ford_path_length(
        nx.Graph([(0, 1, {"weight": -1})]), 0, backend="korvane"), nx.NetworkXUnbounded),
    (lambda: nx.pagerank(DIRECTED, max_iter=1, backend="korvane"),
     nx.PowerIterationFailedConvergence),
    (lambda: list(nx.topological_sort(nx.DiGraph([(0, 1), (1, 0)]), backend="korvane")),
     nx.NetworkXUnfeasible),
    (lambda: nx.maximum_flow_value(nx.DiGraph([(0, 1)]), 0, 1, backend="korvane"),
     nx.NetworkXUnbounded),
    (lambda: nx.core_number(nx.Graph([(0, 0)]), backend="korvane"), nx.NetworkXNotImplemented),
])
def test_errors_match_networkx(call, error):
    with pytest.raises(error):
        call()


def test_options_it_does_not_cover_are_declined():
    reason = networkx_backend.can_run("pagerank", (DIRECTED,), {"personalization": {0: 1}})
    assert isinstance(reason, str)
    assert networkx_backend.can_run("pagerank", (DIRECTED,), {}) is True
    assert networkx_backend.can_run("eigenvector_centrality", (DIRECTED,), {}) is False
    # With the backend first in line, NetworkX runs what the backend declines.
    with nx.config.backend_priority(algos=["korvane"]):
        assert nx.pagerank(DIRECTED, personalization={0: 1}) == pytest.approx(
            nx.pagerank(DIRECTED, personalization={0: 1}, backend="networkx"))


def test_a_graph_changed_while_sorting_is_reported_as_networkx_does():
    graph = nx.DiGraph([(1, 2), (2, 3), (3, 4)])
    with pytest.raises(RuntimeError, match="Graph changed during iteration"):
        for node in nx.topological_sort(graph, backend="korvane"):
            if node == 1:
                graph.remove_node(2)
