"""Map projections: n{.key, key: expr, variable, .*} build a map from a node, an edge or a
map; a null base gives null."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    db.execute("CREATE (:P {name: 'Ann', age: 30})-[:R {since: 2001}]->(:P {name: 'Bob'})")
    return db


CASES = [
    ("MATCH (n:P {name: 'Ann'}) RETURN n {.name, .age} AS m", {"name": "Ann", "age": 30}),
    ("MATCH (n:P {name: 'Bob'}) RETURN n {.name, .age} AS m", {"name": "Bob", "age": None}),
    ("MATCH (n:P {name: 'Ann'}) RETURN n {.name, double: n.age * 2} AS m",
     {"name": "Ann", "double": 60}),
    ("MATCH (n:P {name: 'Ann'}) WITH n, 7 AS lucky RETURN n {.name, lucky} AS m",
     {"name": "Ann", "lucky": 7}),
    ("MATCH (n:P {name: 'Ann'}) RETURN n {.*} AS m", {"name": "Ann", "age": 30}),
    ("MATCH ()-[r:R]->() RETURN r {.since, kind: type(r)} AS m", {"since": 2001, "kind": "R"}),
    ("WITH {a: 1, b: 2} AS map RETURN map {.a, c: 3} AS m", {"a": 1, "c": 3}),
    ("WITH null AS n RETURN n {.name} AS m", None),
    ("OPTIONAL MATCH (n:Missing) RETURN n {.name, k: 1} AS m", None),
    ("MATCH (n:P {name: 'Ann'}) RETURN n {} AS m", {}),
]


@pytest.mark.parametrize("query, expected", CASES)
def test_map_projection(graph, query, expected):
    assert graph.execute(query).to_list() == [{"m": expected}]


def test_all_properties_with_other_items_is_refused(graph):
    with pytest.raises(korvane.QueryError, match="takes no other items"):
        graph.execute("MATCH (n) RETURN n {.*, k: 1} AS m")
