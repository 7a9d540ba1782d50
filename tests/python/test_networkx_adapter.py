import datetime
import random
import sys

import networkx as nx
import pytest

import korvane
from conftest import documented, text_signature
from korvane import NetworkXAdapter


def build(db, node_count, edges, label="N"):
    ids = [db.create_node([label]).id for _ in range(node_count)]
    for u, v, *props in edges:
        db.create_edge(ids[u], ids[v], "E", props[0] if props else None)
    return ids


@pytest.fixture
def triangle(db):
    """Edges a->b, a->b and c->a."""
    a, b, c = build(db, 3, [(0, 1), (0, 1), (2, 0)])
    return db, a, b, c


def test_graph_queries_follow_stored_direction(triangle):
    db, a, b, c = triangle
    g = db.as_networkx()
    assert g.nodes() == [a, b, c]
    assert g.edges() == [(a, b), (a, b), (c, a)]
    assert g.out_degree(a) == 2
    assert g.in_degree(a) == 1
    assert g.neighbors(a) == [b, b]
    assert g.has_edge(a, b) and not g.has_edge(b, a)
    assert g.degree(a) == 3
    assert db.as_networkx(directed=False).degree(a) == 2
    assert (g.number_of_nodes, g.number_of_edges, g.is_directed) == (3, 3, True)
    assert db.as_networkx(False).is_directed is False


def test_repr_and_missing_nodes(db):
    a, b, c = build(db, 3, [(0, 1), (1, 2)])
    g = db.as_networkx(directed=False)
    assert repr(g) == "NetworkXAdapter(directed=false, nodes=3, edges=2)"
    assert repr(db.as_networkx()) == "NetworkXAdapter(directed=true, nodes=3, edges=2)"
    db.delete_node(c)
    for missing in (c, 999):
        assert not g.has_node(missing)
        assert (g.in_degree(missing), g.out_degree(missing), g.degree(missing)) == (0, 0, 0)
        assert g.neighbors(missing) == []
    assert g.has_node(a)
    assert g.edges() == [(a, b)]


@pytest.mark.parametrize("call", [
    lambda g: g.neighbors(-1),
    lambda g: g.has_edge("a", 1),
    lambda g: g.shortest_path(0, weight=5),
])
def test_bad_arguments_raise_type_error(db, call):
    build(db, 2, [(0, 1)])
    with pytest.raises(TypeError):
        call(db.as_networkx())


@pytest.mark.parametrize("arguments, name", [
    ({"alpha": 5}, "alpha"), ({"alpha": -0.1}, "alpha"), ({"alpha": float("nan")}, "alpha"),
    ({"max_iter": -1}, "max_iter"), ({"tol": -1e-6}, "tol"), ({"tol": float("nan")}, "tol"),
])
def test_pagerank_parameters_outside_their_domain_raise_value_error(triangle, arguments, name):
    db, *nodes = triangle
    with pytest.raises(ValueError, match=name):
        db.as_networkx().pagerank(**arguments)
    assert db.as_networkx().pagerank(alpha=1.0, max_iter=0, tol=0.0).keys() == set(nodes)


def test_signatures_and_docstrings():
    cases = {
        "nodes": ("nodes(self)", "Get list of all node IDs."),
        "edges": ("edges(self)", "Get list of all edges as (source, target) tuples."),
        "neighbors": ("neighbors(self, node_id)", "Get neighbors of a node."),
        "in_degree": ("in_degree(self, node_id)", "Get in-degree of a node."),
        "out_degree": ("out_degree(self, node_id)", "Get out-degree of a node."),
        "degree": ("degree(self, node_id)",
                   "Get degree of a node (in + out for directed, total for undirected)."),
        "has_edge": ("has_edge(self, source, target)", "Check if an edge exists."),
        "has_node": ("has_node(self, node_id)", "Check if a node exists."),
        "to_networkx": ("to_networkx(self)", "Convert to a NetworkX graph object."),
        "from_networkx": ("from_networkx(g)", "Create a Korvane database from a NetworkX graph."),
        "pagerank": ("pagerank(self, alpha=0.85, max_iter=100, tol=1e-6)",
                     "Compute PageRank (NetworkX-compatible)."),
        "betweenness_centrality": ("betweenness_centrality(self, normalized=True)",
                                   "Compute betweenness centrality (NetworkX-compatible)."),
        "closeness_centrality": ("closeness_centrality(self, wf_improved=False)",
                                 "Compute closeness centrality (NetworkX-compatible)."),
        "connected_components": ("connected_components(self)",
                                 "Find connected components (NetworkX-compatible)."),
        "shortest_path": ("shortest_path(self, source, target=None, weight=None)",
                          "Compute shortest path using Dijkstra (NetworkX-compatible)."),
        "shortest_path_length": ("shortest_path_length(self, source, target=None, weight=None)",
                                 "Compute shortest path length (NetworkX-compatible)."),
    }
    for name, (signature, summary) in cases.items():
        method = getattr(NetworkXAdapter, name)
        assert text_signature(method) == documented(signature), name
        assert method.__doc__.splitlines()[0] == summary, name
    assert "Requires networkx to be installed." in NetworkXAdapter.to_networkx.__doc__
    assert "New PyNetworkXAdapter wrapping the imported graph" in NetworkXAdapter.from_networkx.__doc__
    assert NetworkXAdapter.__doc__.startswith("NetworkX-compatible adapter for Korvane.")
    assert NetworkXAdapter.number_of_nodes.__doc__ == "Get number of nodes."
    method = korvane.KorvaneDB.as_networkx
    assert text_signature(method) == "as_networkx(self, directed=True)"
    doc = method.__doc__.splitlines()
    assert doc[0] == "Get a NetworkX-compatible view of the graph."
    assert "    directed: Whether to treat as directed (default: True)" in doc
    assert "Returns:" in doc
    with pytest.raises(TypeError):
        NetworkXAdapter()


def test_to_networkx_carries_labels_types_and_properties(db):
    alice = db.create_node(["Person"], {"name": "Alice"}).id
    bob = db.create_node(["Person", "Admin"]).id
    db.create_edge(alice, bob, "KNOWS", {"since": 2020})
    g = db.as_networkx().to_networkx()
    assert type(g) is nx.DiGraph
    assert g.nodes[alice] == {"labels": ["Person"], "name": "Alice"}
    assert g.nodes[bob] == {"labels": ["Person", "Admin"]}
    assert g.edges[alice, bob] == {"type": "KNOWS", "since": 2020}
    assert type(db.as_networkx(directed=False).to_networkx()) is nx.Graph


def test_properties_named_like_reserved_attributes_replace_them(db):
    a = db.create_node(["Person"], {"labels": "custom"}).id
    db.create_edge(a, a, "LOOP", {"type": 7})
    g = db.as_networkx().to_networkx()
    assert g.nodes[a]["labels"] == "custom"
    assert g.edges[a, a]["type"] == 7


def test_to_networkx_without_networkx_raises_import_error(db, monkeypatch):
    monkeypatch.setitem(sys.modules, "networkx", None)
    with pytest.raises(ImportError):
        db.as_networkx().to_networkx()


def test_from_networkx_numbers_nodes_and_defaults_labels_and_types():
    g = nx.DiGraph()
    g.add_node(10, labels=["A"], x=1)
    g.add_node(20)
    g.add_edge(10, 20)
    adapter = NetworkXAdapter.from_networkx(g)
    assert adapter.is_directed
    out = adapter.to_networkx()
    assert dict(out.nodes(data=True)) == {0: {"labels": ["A"], "x": 1}, 1: {"labels": ["Node"]}}
    assert list(out.edges(data=True)) == [(0, 1, {"type": "EDGE"})]
    assert not NetworkXAdapter.from_networkx(nx.Graph([(1, 2)])).is_directed


def test_from_networkx_skips_what_it_cannot_store():
    g = nx.MultiDiGraph()
    g.add_node(1, labels=["A", 3], good=1, bad={1, 2}, worse=object())
    g.add_node(2, labels="A")
    g.add_node(3, labels=[])
    g.add_edge(1, 2, type=5, w=1.5)
    g.add_edge(1, 2, type="R")
    g.add_edge(2, 3, **{"type": "S"})
    g.nodes[3][7] = "non-str key"
    out = NetworkXAdapter.from_networkx(g).to_networkx()
    assert dict(out.nodes(data=True)) == {
        0: {"labels": ["Node"], "good": 1},
        1: {"labels": ["Node"]},
        2: {"labels": []},
    }
    assert sorted(out.edges(data="type")) == [(0, 1, "R"), (1, 2, "S")]


@pytest.mark.parametrize("graph", [
    nx.Graph([("a", "b")]),
    nx.Graph([(1.5, 2)]),
    nx.Graph([(2**70, 1)]),
])
def test_from_networkx_rejects_keys_that_are_not_64_bit_integers(graph):
    with pytest.raises((TypeError, OverflowError)):
        NetworkXAdapter.from_networkx(graph)


@pytest.mark.parametrize("graph, error", [
    (object(), AttributeError),
    (type("G", (), {"is_directed": lambda self: 1})(), TypeError),
])
def test_from_networkx_rejects_objects_that_are_not_graphs(graph, error):
    with pytest.raises(error):
        NetworkXAdapter.from_networkx(graph)


@pytest.fixture
def utc(monkeypatch):
    """Naive datetimes read back as UTC, so timestamps survive the round trip."""
    import time
    monkeypatch.setenv("TZ", "UTC")
    time.tzset()
    yield
    monkeypatch.undo()
    time.tzset()


VALUE_KINDS = {
    "none": None,
    "flag": True,
    "count": -(2**63),
    "ratio": 0.25,
    "name": "Ünïcode ✓",
    "blob": b"\x00\xff",
    "when": datetime.datetime(2024, 5, 6, 7, 8, 9, 123456),
    "items": [1, "two", [3.0, None], {"k": False}],
    "doc": {"a": 1, "nested": {"b": [b"x"]}},
}


def test_every_value_kind_round_trips_from_networkx_and_back(utc):
    g = nx.DiGraph()
    g.add_node(5, labels=["Thing"], **VALUE_KINDS)
    g.add_node(6, labels=["Other", "More"], pair=(1, "a"))
    g.add_edge(5, 6, type="HAS", **VALUE_KINDS)
    out = NetworkXAdapter.from_networkx(g).to_networkx()
    assert out.nodes[0] == {"labels": ["Thing"], **VALUE_KINDS}
    assert out.nodes[1] == {"labels": ["Other", "More"], "pair": [1, "a"]}
    assert out.edges[0, 1] == {"type": "HAS", **VALUE_KINDS}


def test_every_value_kind_round_trips_from_the_database_and_back(db, utc):
    a = db.create_node(["Person", "Admin"], VALUE_KINDS).id
    b = db.create_node([]).id
    db.create_edge(a, b, "OWNS", VALUE_KINDS)
    copy = NetworkXAdapter.from_networkx(db.as_networkx().to_networkx()).to_networkx()
    again = NetworkXAdapter.from_networkx(copy).to_networkx()
    assert dict(again.nodes(data=True)) == {0: {"labels": ["Person", "Admin"], **VALUE_KINDS},
                                            1: {"labels": []}}
    assert list(again.edges(data=True)) == [(0, 1, {"type": "OWNS", **VALUE_KINDS})]


def random_property_graph(seed, directed):
    rng = random.Random(seed)
    g = nx.gnm_random_graph(60, 240, seed=seed, directed=directed)
    for n in g.nodes:
        g.nodes[n].update(labels=[rng.choice(["A", "B"])], score=rng.random(), tag=str(n))
    for u, v in g.edges:
        g.edges[u, v].update(type=rng.choice(["X", "Y"]), w=rng.randint(1, 9))
    return g


@pytest.mark.parametrize("directed", [True, False])
def test_random_graph_exports_as_networkx_would_build_it(db, directed):
    expected = random_property_graph(11, directed)
    for n in expected.nodes:
        attrs = dict(expected.nodes[n])
        db.create_node(attrs.pop("labels"), attrs)
    for u, v, attrs in expected.edges(data=True):
        attrs = dict(attrs)
        db.create_edge(u, v, attrs.pop("type"), attrs)
    got = db.as_networkx(directed=directed).to_networkx()
    assert got.is_directed() == directed
    assert dict(got.nodes(data=True)) == dict(expected.nodes(data=True))
    assert nx.utils.edges_equal(got.edges(data=True), expected.edges(data=True))


def test_imported_graph_matches_node_by_node():
    source = random_property_graph(23, True)
    order = list(source.nodes)
    random.Random(1).shuffle(order)
    shuffled = nx.DiGraph()
    shuffled.add_nodes_from((n, source.nodes[n]) for n in order)
    shuffled.add_edges_from(source.edges(data=True))
    adapter = NetworkXAdapter.from_networkx(shuffled)
    new_id = {key: i for i, key in enumerate(order)}
    assert adapter.nodes() == list(range(len(order)))
    imported = adapter.to_networkx()
    for key in order:
        assert imported.nodes[new_id[key]] == source.nodes[key]
        assert adapter.out_degree(new_id[key]) == source.out_degree(key)
        assert adapter.in_degree(new_id[key]) == source.in_degree(key)
    for u, v, attrs in source.edges(data=True):
        assert imported.edges[new_id[u], new_id[v]] == attrs
    assert (adapter.number_of_nodes, adapter.number_of_edges) == (60, 240)


def test_shortest_paths(db):
    a, b, c, z = build(db, 4, [(0, 1, {"w": 5}), (1, 2, {"w": 1}), (0, 2, {"w": 10})])
    g = db.as_networkx()
    assert g.shortest_path(a, c) == [a, c]
    assert g.shortest_path(a, c, weight="w") == [a, b, c]
    assert g.shortest_path_length(a, c, weight="w") == 6.0
    assert g.shortest_path(a, a) == [a]
    assert g.shortest_path(a) == {a: [a], b: [a, b], c: [a, c]}
    assert g.shortest_path_length(a, weight="w") == {a: 0.0, b: 5.0, c: 6.0}
    assert g.shortest_path(999) == {}
    for call in (g.shortest_path, g.shortest_path_length):
        with pytest.raises(ValueError, match="^No path found$"):
            call(a, z)


def test_connected_components_groups_weakly_connected_nodes(db):
    a, b, c = build(db, 3, [(0, 1)])
    components = sorted(sorted(group) for group in db.as_networkx().connected_components())
    assert components == [[a, b], [c]]


def test_algorithms_agree_with_networkx(db):
    g = nx.gnm_random_graph(40, 160, seed=9, directed=True)
    rng = random.Random(2)
    for u, v in g.edges:
        g.edges[u, v]["w"] = rng.uniform(0.5, 4.0)
    build(db, 40, [(u, v, {"w": w}) for u, v, w in g.edges(data="w")])
    adapter = db.as_networkx()

    def assert_close(got, expected, tol=1e-6):
        assert got.keys() == expected.keys()
        assert all(got[k] == pytest.approx(expected[k], abs=tol) for k in expected)

    assert_close(adapter.pagerank(tol=1e-10), nx.pagerank(g, tol=1e-10))
    assert_close(adapter.betweenness_centrality(normalized=False),
                 nx.betweenness_centrality(g, normalized=False))
    # NetworkX measures closeness of a directed graph over incoming paths.
    assert_close(adapter.closeness_centrality(wf_improved=True),
                 nx.closeness_centrality(g.reverse(), wf_improved=True))
    assert_close(adapter.shortest_path_length(0, weight="w"),
                 nx.single_source_dijkstra_path_length(g, 0, weight="w"))
    for target, path in adapter.shortest_path(0, weight="w").items():
        assert nx.path_weight(g, path, "w") == pytest.approx(
            nx.dijkstra_path_length(g, 0, target, weight="w"))
    assert sorted(map(sorted, adapter.connected_components())) == sorted(
        map(sorted, nx.weakly_connected_components(g)))


def test_adapter_outlives_its_database_object():
    db = korvane.KorvaneDB()
    build(db, 2, [(0, 1)])
    adapter = db.as_networkx()
    db.close()
    del db
    assert adapter.edges() == [(0, 1)]
