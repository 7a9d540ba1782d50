"""A variable keeps what it was bound to: a node, an edge, a list of edges, a path or a value.
Reusing it as something else is refused before the query runs; reusing it as the same kind
(or as a value whose kind is known only at run time) joins on it."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    db.execute("CREATE (:A {name: 'a'})-[:R {k: 1}]->(:B {name: 'b'})-[:R {k: 2}]->(:C {name: 'c'})")
    return db


CONFLICTS = [
    # edge, then node
    ("MATCH ()-[r]-() MATCH (r) RETURN r", "`r` is bound to an edge and cannot be used as a node"),
    ("MATCH ()-[r]-(), (r) RETURN r", "`r` is bound to an edge"),
    ("MATCH ()-[r]-()-[]-(r) RETURN r", "`r` is bound to an edge"),
    ("MATCH (s)-[r]-(t), (s)-[]-(r) RETURN r", "`r` is bound to an edge"),
    ("MATCH ()-[r]->() OPTIONAL MATCH (r)-->() RETURN r", "`r` is bound to an edge"),
    # node, then edge
    ("MATCH (r) MATCH ()-[r]-() RETURN r", "`r` is bound to a node and cannot be used as an edge"),
    ("MATCH (r)-[r]-() RETURN r", "`r` is bound to a node"),
    ("MATCH (r), ()-[r]-() RETURN r", "`r` is bound to a node"),
    ("MATCH (r)-[]-()-[r*]-() RETURN r", "`r` is bound to a node"),
    # paths
    ("MATCH r = ()-[]-() MATCH (r) RETURN r", "`r` is bound to a path"),
    ("MATCH r = ()-[*]->(), (r) RETURN r", "`r` is bound to a path"),
    ("MATCH r = ()-[]-() MATCH ()-[r]-() RETURN r", "`r` is bound to a path"),
    ("MATCH r = ()-[]-(), ()-[r*]-() RETURN r", "`r` is bound to a path"),
    ("MATCH (x), r = (s)-[p]-(t)-[]-(b), (a)-[q]-(r) RETURN r", "`r` is bound to a path"),
    # a list of edges, then a single edge or a node
    ("MATCH ()-[r*]-() MATCH ()-[r]-() RETURN r", "`r` is bound to a list of edges"),
    ("MATCH ()-[r*]-()-[]-(r) RETURN r", "`r` is bound to a list of edges"),
    # values known not to be entities
    ("WITH 123 AS n MATCH (n) RETURN n", "`n` is bound to a value and cannot be used as a node"),
    ("WITH 'foo' AS n MATCH (n) RETURN n", "`n` is bound to a value"),
    ("WITH [10] AS n MATCH (n) RETURN n", "`n` is bound to a value"),
    ("WITH {x: []} AS n MATCH (n) RETURN n", "`n` is bound to a value"),
    ("WITH true AS r MATCH ()-[r]-() RETURN r", "`r` is bound to a value and cannot be used as an edge"),
    ("MATCH (n) WITH n.name AS n MATCH (n) RETURN n", "`n` is bound to a value"),
    ("MATCH (n) WITH count(n) AS n MATCH (n) RETURN n", "`n` is bound to a value"),
    # renamed by WITH, the kind goes along
    ("MATCH (a)-[r]->() WITH r AS a MATCH (a) RETURN a", "`a` is bound to an edge"),
    ("MATCH (a)-[r]->() WITH a AS r MATCH ()-[r]->() RETURN r", "`r` is bound to a node"),
    ("MATCH (n) WITH min(n) AS m MATCH ()-[m]->() RETURN m", "`m` is bound to a node"),
    # shortest paths and updates
    ("MATCH ()-[r]->() MATCH p = shortestPath((r)-[*]-(b)) RETURN p", "`r` is bound to an edge"),
    ("MATCH ()-[r]->() CREATE (r)-[:T]->() RETURN r", "`r` is bound to an edge"),
    ("MATCH ()-[r]->() MERGE (r)-[:T]->() RETURN r", "`r` is bound to an edge"),
    # expressions that need one kind
    ("MATCH (r) RETURN type(r)", "type() expects an edge, but 'r' is a node"),
    ("MATCH ()-[r]->() RETURN labels(r)", "labels() expects a node, but 'r' is an edge"),
    ("MATCH p = ()-[*]->() RETURN type(p)", "'p' is a path"),
    ("MATCH (n) MATCH r = (n)-[*]->() WHERE r.name = 'apa' RETURN r", "'r' is a path, which has no properties"),
    ("MATCH ()-[r*]->() RETURN r.k", "'r' is a list of edges, which has no properties"),
]


@pytest.mark.parametrize("query, message", CONFLICTS)
def test_a_variable_reused_as_another_kind_is_refused(graph, query, message):
    with pytest.raises(korvane.QueryError, match="Type mismatch") as info:
        graph.execute(query)
    assert message in str(info.value)


def test_the_refusal_points_at_the_offending_pattern(graph):
    with pytest.raises(korvane.QueryError) as info:
        graph.execute("MATCH ()-[r]-() MATCH (x)-->(r) RETURN r")
    text = str(info.value)
    # The caret sits under the node pattern that reuses the edge's name.
    line, caret = text.splitlines()[-2:]
    assert line[caret.index("^"):].startswith("(r)")


REDECLARED = [
    "CREATE (n:Foo) CREATE (n {})-[:OWNS]->(:Dog)",
    "CREATE (n:Foo) CREATE (n:Bar)-[:OWNS]->(:Dog)",
    "MATCH (a) CREATE (a {name: 'x'})",
    "MATCH (a) MERGE (a {})-[:T]->()",
]


@pytest.mark.parametrize("query", REDECLARED)
def test_a_bound_node_with_new_labels_or_map_is_refused_in_updates(graph, query):
    with pytest.raises(korvane.QueryError, match="already declared"):
        graph.execute(query)


ALLOWED = [
    # the same kind again joins on it
    ("MATCH (a)-[r]->(b) MATCH (a)-[r]->(c) RETURN r.k, c.name", [[1, "b"], [2, "c"]]),
    ("MATCH ()-[r]->() WITH r AS s MATCH ()-[s]->(x) RETURN x.name", [["b"], ["c"]]),
    ("MATCH (a)-->(b) WITH b AS a MATCH (a)-->(c) RETURN c.name", [["c"]]),
    ("MATCH p = (:A)-->() WITH p AS q RETURN length(q)", [[1]]),
    # kinds known only at run time are accepted
    ("UNWIND [1] AS x MATCH (n {name: 'a'}) RETURN n.name", [["a"]]),
    ("MATCH ()-[r]->() RETURN type(r)", [["R"], ["R"]]),
    ("MATCH (n:A) RETURN labels(n)", [[["A"]]]),
    # a list comprehension may aggregate over its source, not in its body
    ("MATCH (n) RETURN [x IN collect(n.name) WHERE x <> 'b' | x]", [[["a", "c"]]]),
]


@pytest.mark.parametrize("query, expected", ALLOWED)
def test_a_variable_reused_as_its_own_kind_is_joined(graph, query, expected):
    got = sorted(list(r.values()) for r in graph.execute(query).to_list())
    assert got == expected


@pytest.mark.parametrize("query", [
    "MATCH (n) RETURN [x IN [1, 2, 3] | count(*)]",
    "MATCH (n) RETURN [x IN [1, 2] WHERE count(x) > 0]",
    "MATCH (n) RETURN any(x IN [1, 2] WHERE sum(x) > 0)",
])
def test_an_aggregate_inside_a_list_comprehension_is_refused(graph, query):
    with pytest.raises(korvane.QueryError, match="Invalid use of an aggregate"):
        graph.execute(query)
