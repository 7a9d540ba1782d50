"""Node and Edge snapshots, and QueryBuilder."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    alice = db.create_node(["Person", "Employee"], {"name": "Alice"})
    bob = db.create_node([])
    knows = db.create_edge(alice.id, bob.id, "KNOWS", {"w": 1.5})
    return db, alice, bob, knows


def test_node_texts(graph):
    _, alice, bob, _ = graph
    assert str(alice) == "(:Person:Employee {id: 0})"
    assert str(bob) == "(: {id: 1})"
    assert repr(alice) == 'Node(id=0, labels=["Person", "Employee"], properties={\'name\': \'Alice\'})'
    assert repr(bob) == 'Node(id=1, labels=[], properties={})'


def test_edge_texts(graph):
    _, _, _, knows = graph
    assert str(knows) == "()-[:KNOWS]->() (id=0)"
    assert repr(knows) == "Edge(id=0, type='KNOWS', source=0, target=1, properties={'w': 1.5})"


@pytest.mark.parametrize("entity", ["alice", "knows"])
def test_property_access(graph, entity):
    _, alice, _, knows = graph
    obj = {"alice": alice, "knows": knows}[entity]
    key = "name" if entity == "alice" else "w"
    assert key in obj
    assert "missing" not in obj
    assert obj.get("missing") is None
    assert obj.get(key) == obj[key]
    with pytest.raises(KeyError, match="Property 'missing' not found"):
        obj["missing"]
    with pytest.raises(TypeError):
        obj.get(1)


def test_labels(graph):
    _, alice, _, _ = graph
    assert alice.has_label("Person")
    assert not alice.has_label("person")
    alice.labels.append("X")
    assert alice.labels == ["Person", "Employee"]


def test_snapshots_do_not_follow_later_changes(graph):
    db, alice, _, _ = graph
    db.set_node_property(alice.id, "name", "Changed")
    assert alice["name"] == "Alice"


def test_docstrings():
    assert korvane.Node.has_label.__doc__.splitlines()[-1] == "Check if node has a label."
    assert korvane.KorvaneDB.__doc__ == "Python wrapper for KorvaneDB."
