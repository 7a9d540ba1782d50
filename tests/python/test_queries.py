"""Queries from Python: every query feature, QueryResult members, parameters and errors."""

import pytest

import korvane


@pytest.fixture
def social(db):
    ann = db.create_node(["Person"], {"name": "Ann", "age": 31, "city": "Oslo"})
    bob = db.create_node(["Person"], {"name": "Bob", "age": 25, "city": "Oslo"})
    cy = db.create_node(["Person", "Admin"], {"name": "Cy", "age": 40, "city": "Rome"})
    db.create_node(["City"], {"name": "Oslo"})
    db.create_edge(ann.id, bob.id, "KNOWS", {"since": 2020})
    db.create_edge(bob.id, cy.id, "KNOWS")
    db.create_edge(cy.id, ann.id, "LIKES")
    return db


def rows(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


FEATURES = [
    ("MATCH (n:Person) WHERE n.age > 30 RETURN n.name ORDER BY n.name", [["Ann"], ["Cy"]]),
    ("MATCH (a:Person)-[:KNOWS]->(b) RETURN a.name, b.name ORDER BY a.name",
     [["Ann", "Bob"], ["Bob", "Cy"]]),
    ("MATCH (a:Person)<-[:KNOWS]-(b) RETURN a.name, b.name ORDER BY a.name",
     [["Bob", "Ann"], ["Cy", "Bob"]]),
    ("MATCH (a {name: 'Ann'})-[]-(b) RETURN b.name ORDER BY b.name", [["Bob"], ["Cy"]]),
    ("MATCH (a:Person)-[:KNOWS:LIKES]->(b {name: 'Ann'}) RETURN a.name", [["Cy"]]),
    ("MATCH (n:Person:Admin) RETURN n.name", [["Cy"]]),
    ("MATCH (n:Person {city: 'Oslo'}) RETURN count(n)", [[2]]),
    ("MATCH (n:Person) WHERE n.missing = 1 RETURN n.name", []),
    ("MATCH (n:Person) WHERE n.age > 'x' RETURN n.name", []),
    ("MATCH (n:Person) WHERE n.age >= 31 AND n.city <> 'Rome' OR n.name = 'Bob' "
     "RETURN n.name ORDER BY n.name", [["Ann"], ["Bob"]]),
    ("MATCH (n:Person) RETURN n.city, count(n) AS c ORDER BY c DESC", [["Oslo", 2], ["Rome", 1]]),
    ("MATCH (n:Person) RETURN count(n) + 1, sum(n.age), min(n.age), max(n.age)", [[4, 96, 25, 40]]),
    ("MATCH (n) RETURN count(n.age) AS ages, count() AS all", [[3, 4]]),
    ("MATCH (n:Person) RETURN avg(n.age) > 30", [[True]]),
    ("MATCH (n:Person) RETURN n.age ORDER BY n.age DESC LIMIT 2", [[40], [31]]),
    ("MATCH (n:Person) RETURN n.age * 2 AS d ORDER BY d SKIP 1", [[62], [80]]),
    ("MATCH (n:Person) RETURN DISTINCT n.city ORDER BY n.city", [["Oslo"], ["Rome"]]),
    ("MATCH (n:Person) WITH n.city AS city RETURN DISTINCT city ORDER BY city",
     [["Oslo"], ["Rome"]]),
    ("MATCH (n:Person) WITH n.city AS city, count(n) AS c WHERE c > 1 RETURN city", [["Oslo"]]),
    ("MATCH (a)-[:KNOWS]->(b) MATCH (b)-[:KNOWS]->(c) RETURN a.name, c.name", [["Ann", "Cy"]]),
    ("MATCH (a:Person), (c:City) WHERE a.city = c.name RETURN a.name ORDER BY a.name",
     [["Ann"], ["Bob"]]),
    ("MATCH (n:Person) OPTIONAL MATCH (n)-[:LIKES]->(m) RETURN n.name, m.name ORDER BY n.name",
     [["Ann", None], ["Bob", None], ["Cy", "Ann"]]),
    ("MATCH (n:Person) WHERE EXISTS { MATCH (n)-[:LIKES]->() } RETURN n.name", [["Cy"]]),
    ("MATCH (n:Person) WHERE NOT EXISTS { MATCH (n)-[:KNOWS]->() } RETURN n.name", [["Cy"]]),
    ("MATCH (n:City) RETURN labels(n), size(n.name), id(n), coalesce(n.x, 7)",
     [[["City"], 4, 3, 7]]),
    ("MATCH (n:Person) RETURN n.name ORDER BY toInteger(n.age) % 4, n.name",
     [["Cy"], ["Bob"], ["Ann"]]),
]


@pytest.mark.parametrize("query, expected", FEATURES, ids=[q for q, _ in FEATURES])
def test_query_features(social, query, expected):
    assert rows(social, query) == expected


class TestParameters:
    def test_parameters_in_filters_maps_and_limits(self, social):
        query = "MATCH (n:Person {city: $city}) WHERE n.age > $min RETURN n.name LIMIT $n"
        assert rows(social, query, {"city": "Oslo", "min": 20, "n": 1}) == [["Ann"]]

    def test_missing_parameter(self, social):
        with pytest.raises(RuntimeError, match=r"Missing parameter: \$min"):
            social.execute("MATCH (n) WHERE n.age > $min RETURN n", {})

    @pytest.mark.parametrize("params, error", [
        ({"x": object()}, ValueError), ({1: 2}, TypeError), ([("x", 1)], TypeError)])
    def test_bad_parameters_raise_before_running(self, db, params, error):
        with pytest.raises(error):
            db.execute("INSERT (:P {x: $x})", params)
        assert db.node_count == 0


class TestChanges:
    def test_insert_creates_every_pattern_with_computed_values(self, db):
        result = db.execute("INSERT (:P {x: -1, y: 2 * 3, z: [1, 'a'], w: $w}), (:Q)", {"w": 1.5})
        assert len(result) == 1
        assert rows(db, "MATCH (n:P) RETURN n.x, n.y, n.z, n.w") == [[-1, 6, [1, "a"], 1.5]]
        assert rows(db, "MATCH (n:Q) RETURN count(n)") == [[1]]
        assert db.stats().node_count == 2

    def test_standalone_delete_removes_every_node_and_its_edges(self, social):
        social.execute("DELETE n")
        assert (social.node_count, social.edge_count) == (0, 0)


class TestQueryResult:
    def test_entities_are_extracted_once_in_first_occurrence_order(self, social):
        result = social.execute("MATCH (a:Person)-[k]->(b) RETURN a, k, b ORDER BY a.name")
        assert [n.id for n in result.nodes()] == [0, 1, 2]
        assert [e.edge_type for e in result.edges()] == ["KNOWS", "KNOWS", "LIKES"]
        assert result.nodes()[0]["name"] == "Ann"
        assert result.to_list()[0]["a"] == 0

    def test_null_entity_column_contributes_nothing(self, social):
        result = social.execute("MATCH (n:City) OPTIONAL MATCH (n)-[]->(m) RETURN m")
        assert result.to_list() == [{"m": None}] and result.nodes() == []

    def test_rows_by_index_iteration_and_scalar(self, social):
        result = social.execute("MATCH (n:Person) RETURN n.name ORDER BY n.name")
        assert repr(result) == 'QueryResult(columns=["n.name"], rows=3)'
        assert result.columns == ["n.name"]
        assert result[-1] == {"n.name": "Cy"} and result[0] == {"n.name": "Ann"}
        for idx in (3, -4):
            with pytest.raises(IndexError, match="Row index out of range"):
                result[idx]
        assert [r["n.name"] for r in result] == ["Ann", "Bob", "Cy"]
        assert list(result) == []
        assert result.scalar() == "Ann"
        with pytest.raises(ValueError, match="No rows in result"):
            social.execute("MATCH (n:Nobody) RETURN n").scalar()


@pytest.mark.parametrize("query, message", [
    ("MATCH (n RETURN n", "syntax error: Expected RParen"),
    ("MATCH (n) RETURN m", "semantic error: Undefined variable 'm'"),
    ("MATCH (n) RETURN n LIMIT -1", "LIMIT must be a non-negative integer"),
    ("FOO n", "Expected a clause"),
    # A value variable may hold nodes: what it holds is checked row by row.
    ("UNWIND [1] AS x SET x.y = 1", "Type mismatch: expected a node or an edge, found Int64"),
    ("RETURN 1 AS a, 2 AS a", "Duplicate column name 'a'"),
    ("MATCH (n) RETURN n n", "Unexpected token"),
])
def test_query_errors(social, query, message):
    with pytest.raises(RuntimeError) as info:
        social.execute(query)
    assert message in str(info.value)
    assert not str(info.value).startswith("Query error")


def test_query_builder(db):
    builder = db.query("MATCH (n) RETURN n")
    assert builder.query == "MATCH (n) RETURN n"
    assert builder.param("x", 1) is None
    assert builder.param("y", object()) is None
    assert db.node_count == 0
    assert not hasattr(korvane, "QueryBuilder")
