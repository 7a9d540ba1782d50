"""KorvaneDB: direct mutations, reads, statistics and lifecycle."""

import pytest

import korvane


def test_create_and_read_back(db):
    alice = db.create_node(["Person", "Employee"], {"name": "Alice", "age": 30})
    bob = db.create_node(["Person"])
    edge = db.create_edge(alice.id, bob.id, "KNOWS", {"since": 2020})
    assert (alice.id, bob.id) == (0, 1)
    assert alice.labels == ["Person", "Employee"]
    assert alice.properties() == {"name": "Alice", "age": 30}
    assert (edge.source_id, edge.target_id, edge.edge_type) == (0, 1, "KNOWS")
    assert db.get_edge(edge.id)["since"] == 2020
    assert db.get_node(bob.id).properties() == {}
    assert (db.node_count, db.edge_count) == (2, 1)


def test_missing_entities_read_as_none(db):
    assert db.get_node(12345) is None
    assert db.get_edge(0) is None


def test_delete_node_removes_its_edges(db):
    a, b, c = (db.create_node(["N"]).id for _ in range(3))
    ab = db.create_edge(a, b, "T").id
    db.create_edge(b, c, "T")
    db.create_edge(b, b, "T")
    assert db.delete_node(b) is True
    assert db.delete_node(b) is False
    assert db.edge_count == 0
    assert db.get_edge(ab) is None
    assert db.delete_edge(ab) is False


def test_property_set_and_remove(db):
    node = db.create_node([])
    edge = db.create_edge(node.id, node.id, "SELF")
    db.set_node_property(node.id, "age", 30)
    db.set_node_property(node.id, "age", 31)
    db.set_edge_property(edge.id, "weight", 1.5)
    assert db.get_node(node.id)["age"] == 31
    assert db.remove_node_property(node.id, "age") is True
    assert db.remove_node_property(node.id, "age") is False
    assert db.remove_edge_property(edge.id, "weight") is True
    assert db.remove_edge_property(edge.id, "missing") is False
    assert "age" not in db.get_node(node.id)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda db: db.create_edge(0, 99, "T"), "Node not found: 99"),
        (lambda db: db.create_edge(99, 0, "T"), "Node not found: 99"),
        (lambda db: db.set_node_property(99, "k", 1), "Node not found: 99"),
        (lambda db: db.set_edge_property(5, "k", 1), "Edge not found: 5"),
    ],
)
def test_changes_to_missing_entities_raise(db, call, message):
    db.create_node([])
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        call(db)
    assert db.edge_count == 0


def test_removing_from_missing_entities_returns_false(db):
    assert db.remove_node_property(7, "k") is False
    assert db.remove_edge_property(7, "k") is False
    assert db.delete_node(7) is False


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda db: db.create_node("Person"), TypeError),
        (lambda db: db.create_node([1]), TypeError),
        (lambda db: db.create_node([], [("a", 1)]), TypeError),
        (lambda db: db.create_node([], {1: "a"}), TypeError),
        (lambda db: db.create_node([], {"a": object()}), ValueError),
        (lambda db: db.get_node(-1), TypeError),
        (lambda db: db.get_node("0"), TypeError),
        (lambda db: db.create_edge(0, 0, 5), TypeError),
        (lambda db: db.set_node_property(0, 5, 1), TypeError),
    ],
)
def test_bad_arguments_raise_the_documented_exception(db, call, error):
    db.create_node([])
    with pytest.raises(error):
        call(db)
    assert db.node_count == 1


def test_stats(db):
    assert repr(db.stats()) == "DbStats(nodes=0, edges=0, labels=0, properties=0)"
    a = db.create_node(["A", "B"], {"x": 1})
    db.create_edge(a.id, a.id, "T", {"x": 2, "y": 3})
    stats = db.stats()
    assert (stats.node_count, stats.edge_count, stats.label_count, stats.property_count) == (
        1, 1, 2, 3)


def test_closed_database_refuses_changes_and_keeps_reading():
    db = korvane.KorvaneDB()
    node = db.create_node(["A"])
    db.close()
    db.close()
    for change in (
        lambda: db.create_node([]),
        lambda: db.create_edge(node.id, node.id, "T"),
        lambda: db.delete_node(node.id),
        lambda: db.set_node_property(node.id, "k", 1),
        lambda: db.remove_node_property(node.id, "k"),
    ):
        with pytest.raises(RuntimeError, match="^Database is closed$"):
            change()
    assert db.get_node(node.id).labels == ["A"]
    assert db.node_count == 1


def test_context_manager_closes_and_lets_exceptions_through():
    with pytest.raises(KeyError):
        with korvane.KorvaneDB() as db:
            assert repr(db) == "KorvaneDB()"
            raise KeyError("boom")
    with pytest.raises(RuntimeError, match="Database is closed"):
        db.create_node([])


def test_objects_outlive_their_database():
    db = korvane.KorvaneDB()
    node = db.create_node(["A"], {"k": [1, 2]})
    del db
    assert node["k"] == [1, 2]
