"""Nodes and edges as values: inside lists and maps, beside other values, in comparisons,
ORDER BY, DISTINCT and grouping, and back out of a list as something to walk from or change.
A node inside a list comes back to Python as its id, as a node column does."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    # The first node and the first edge share the id 0.
    db.execute("CREATE (:P {name: 'a'})-[:R {k: 1}]->(:P {name: 'b'})-[:S {k: 2}]->(:Q {name: 'c'})")
    return db


def rows(db, query):
    return [list(r.values()) for r in db.execute(query).to_list()]


VALUE_CASES = [
    # a node and an edge with the same id are different values
    ("MATCH (n), ()-[r]->() WHERE id(n) = id(r) RETURN [n] = [r] AS same, [n] = [n] AS self "
     "ORDER BY id(n)", [[False, True], [False, True]]),
    ("MATCH (n {name: 'a'}), ()-[r:R]->() RETURN n = r AS eq, {x: n} = {x: r} AS in_map",
     [[False, False]]),
    # mixed lists keep their entities
    ("MATCH (n {name: 'b'}) RETURN [x IN [n, null, n] | x.name] AS names, [n, 1, 'z'][2] AS z",
     [[["b", None, "b"], "z"]]),
    ("MATCH (n {name: 'b'}) RETURN [n, 1][0].name AS name, {node: n}.node.name AS via_map",
     [["b", "b"]]),
    ("MATCH (a {name: 'a'})-[r]->(b) RETURN type([1, r][1]) AS t, labels([b, 'x'][0]) AS l",
     [["R", ["P"]]]),
    # entities compare by identity only: ordering comparisons are null
    ("MATCH (a {name: 'a'}), (b {name: 'b'}) RETURN a < b AS lt, a = b AS eq, a <> b AS ne",
     [[None, False, True]]),
    # DISTINCT and grouping over entity values
    ("MATCH (n) UNWIND [n, n] AS x RETURN count(DISTINCT x) AS c", [[3]]),
    ("MATCH (n)-[r]->() UNWIND [n, r] AS x WITH x, count(*) AS c RETURN count(x) AS groups, sum(c) AS total",
     [[4, 4]]),
    ("MATCH (n:P) WITH collect([n, 1]) AS pairs UNWIND pairs AS p RETURN count(DISTINCT p) AS c",
     [[2]]),
    # quantifiers over nodes and edges
    ("MATCH (n) WITH collect(n) AS ns RETURN none(x IN ns WHERE x.name = 'z') AS none_z, "
     "single(x IN ns WHERE x.name = 'a') AS one_a, all(x IN ns WHERE x.name IS NOT NULL) AS all_named",
     [[True, True, True]]),
    ("MATCH ()-[r]->() WITH collect(r) AS rs RETURN any(x IN rs WHERE x.k = 2) AS any_two",
     [[True]]),
    # coalesce, CASE and list items give nodes that can be walked from
    ("MATCH (b {name: 'a'}) OPTIONAL MATCH (c:Missing) WITH coalesce(c, b) AS x "
     "MATCH (x)-->(d) RETURN d.name", [["b"]]),
    ("MATCH (a:P) WITH collect(a) AS ps UNWIND ps AS p MATCH (p)-[r]->() RETURN type(r) ORDER BY type(r)",
     [["R"], ["S"]]),
    ("MATCH (a {name: 'a'}) WITH [a] AS l WITH l[0] AS x MATCH (x)-[]->(y) RETURN y.name", [["b"]]),
    # a node held as a value joins with the same node reached by a walk
    ("MATCH (a:P) WITH collect(a) AS l UNWIND coalesce(l, []) AS x MATCH (y)-[r]->(x) "
     "RETURN x.name, y.name", [["b", "a"]]),
    ("MATCH (a:P) WITH collect(a) AS l UNWIND coalesce(l, []) AS x MATCH (x:P) RETURN count(x)",
     [[2]]),
    ("MATCH p = (a {name: 'a'})-->() WITH nodes(p) AS ns UNWIND ns AS n RETURN n.name ORDER BY n.name",
     [["a"], ["b"]]),
    ("MATCH ()-[r:R]->() RETURN startNode(r) = [startNode(r)][0] AS same, endNode(r).name AS end",
     [[True, "b"]]),
    # identity of two entity columns, with nulls never equal
    ("MATCH ()-[r]->() MATCH ()-[s]->() WITH r, s WHERE r = s RETURN count(*) AS same", [[2]]),
    ("MATCH ()-[r]->() MATCH ()-[s]->() WITH r, s WHERE r <> s RETURN count(*) AS other", [[2]]),
    ("MATCH (n) OPTIONAL MATCH (n)-[r]->() WITH r, r AS q WHERE r = q RETURN count(*) AS c", [[2]]),
    ("MATCH (n) OPTIONAL MATCH (n)-[r]->() WITH r, r AS q WHERE r <> q RETURN count(*) AS c", [[0]]),
    # a bound list of edges fixes the walk of a variable-length pattern
    ("MATCH ()-[r1:R]->()-[r2:S]->() WITH [r1, r2] AS rs MATCH (a)-[rs*]->(b) RETURN a.name, b.name",
     [["a", "c"]]),
    ("MATCH (a {name: 'a'})-[rs*2]->(b) WITH rs, [x IN rs | type(x)] AS types "
     "RETURN types, rs = rs AS same", [[["R", "S"], True]]),
]


@pytest.mark.parametrize("query, expected", VALUE_CASES)
def test_entity_values(graph, query, expected):
    assert rows(graph, query) == expected


def test_order_by_across_kinds_puts_entities_after_maps_and_before_lists(graph):
    got = rows(graph, "MATCH (n {name: 'a'})-[r]->() "
                      "UNWIND [1, 'x', [1], r, n, {k: 1}, true] AS v "
                      "RETURN v ORDER BY v")
    n_id, r_id = rows(graph, "MATCH (n {name: 'a'})-[r]->() RETURN id(n) AS n, id(r) AS r")[0]
    assert got == [[{"k": 1}], [n_id], [r_id], [[1]], ["x"], [True], [1]]
    got = rows(graph, "MATCH (n {name: 'a'})-[r]->() UNWIND [1, r, n] AS v RETURN v ORDER BY v DESC")
    assert got == [[1], [r_id], [n_id]]


def test_entities_inside_lists_and_maps_come_back_as_ids(graph):
    got = graph.execute("MATCH (a {name: 'a'})-[r]->(b) "
                        "RETURN [a, r, 1] AS l, {n: b} AS m, a, r, b").to_list()[0]
    assert got["l"] == [got["a"], got["r"], 1]
    assert got["m"] == {"n": got["b"]}


def test_a_collected_node_can_be_changed_after_unwind(graph):
    graph.execute("MATCH (a:P) WITH collect(a) AS nodes WITH nodes, [x IN nodes | x.name] AS old "
                  "UNWIND nodes AS n SET n.name = 'new' RETURN n.name, old")
    assert rows(graph, "MATCH (n) RETURN n.name ORDER BY n.name") == [["c"], ["new"], ["new"]]


@pytest.mark.parametrize("query", [
    "MATCH (n {name: 'a'}) SET n.other = n",
    "MATCH (n {name: 'a'}) SET n.other = [n]",
    "MATCH (n {name: 'a'})-[r]->() SET n.other = [1, r]",
    "MATCH (n {name: 'a'}) CREATE (:T {ref: n})",
    "MATCH (n {name: 'a'}) CREATE (:T {refs: [n]})",
])
def test_a_node_or_edge_is_never_stored_as_a_property(graph, query):
    with pytest.raises(korvane.Error, match="property value"):
        graph.execute(query)
    assert rows(graph, "MATCH (n) RETURN count(n)") == [[3]]
    assert rows(graph, "MATCH (n) WHERE n.other IS NOT NULL RETURN count(n)") == [[0]]


@pytest.mark.parametrize("query", [
    "MATCH ()-[r]->() RETURN [x IN [r, 0] | type(x)] AS l",
    "MATCH (n)-[r]->() RETURN [x IN [r, n] | type(x)] AS l",
    "MATCH ()-[r]->() RETURN [x IN [r, 'a'] | startNode(x)] AS l",
    "MATCH ()-[r]->() RETURN [x IN [r] | labels(x)] AS l",
    "UNWIND [1] AS x RETURN id(x) AS i",
])
def test_entity_functions_refuse_other_values(graph, query):
    with pytest.raises(korvane.Error, match="Type mismatch"):
        graph.execute(query)


@pytest.mark.parametrize("query", [
    "WITH 1 AS x MATCH (x)-->(y) RETURN y",
    "MATCH ()-[r]->() WITH [r][0] AS x MATCH (x)-->(y) RETURN y",
    "UNWIND ['a'] AS x SET x.name = 'b'",
])
def test_walking_from_or_changing_a_value_that_is_not_a_node_is_an_error(graph, query):
    with pytest.raises(korvane.Error, match="(?i)node"):
        graph.execute(query)


# A variable whose type is known only at run time (a map member, coalesce, CASE, a mixed list)
# may hold nodes or edges; SET and REMOVE change either.
UNTYPED_CHANGES = [
    ("MATCH ()-[r:R]->() WITH coalesce(r) AS x SET x.m = 5",
     "MATCH ()-[r]->() RETURN type(r), r.m ORDER BY type(r)", [["R", 5], ["S", None]]),
    ("MATCH ()-[r]->() WITH {e: r} AS m WITH m.e AS x SET x.m = x.k * 10",
     "MATCH ()-[r]->() RETURN type(r), r.m ORDER BY type(r)", [["R", 10], ["S", 20]]),
    ("MATCH ()-[r:S]->() WITH CASE WHEN true THEN r END AS x SET x += {m: 7}",
     "MATCH ()-[r]->() RETURN type(r), r.m, r.k ORDER BY type(r)", [["R", None, 1], ["S", 7, 2]]),
    ("MATCH ()-[r:S]->() WITH coalesce(r) AS x SET x = {m: 3}",
     "MATCH ()-[r]->() RETURN type(r), r.m, r.k ORDER BY type(r)", [["R", None, 1], ["S", 3, None]]),
    ("MATCH ()-[r:R]->() WITH {e: r} AS m WITH m.e AS x REMOVE x.k",
     "MATCH ()-[r]->() RETURN type(r), r.k ORDER BY type(r)", [["R", None], ["S", 2]]),
    ("MATCH (n {name: 'a'})-[r:R]->() UNWIND [n, null, r] AS x SET x.m = 1",
     "MATCH (n) WHERE n.m = 1 WITH count(n) AS nodes MATCH ()-[r]->() WHERE r.m = 1 "
     "RETURN nodes, count(r)", [[1, 1]]),
    ("MATCH (n {name: 'c'}) WITH {v: n} AS m WITH m.v AS x SET x:Seen",
     "MATCH (n:Seen) RETURN n.name", [["c"]]),
]


@pytest.mark.parametrize("change, check, expected", UNTYPED_CHANGES)
def test_a_value_of_unknown_type_holding_an_entity_can_be_changed(graph, change, check, expected):
    graph.execute(change)
    assert rows(graph, check) == expected


UNTYPED_REFUSALS = [
    ("WITH {a: 1} AS m WITH m.a AS x SET x.y = 1", "expected a node or an edge, found Int64"),
    ("WITH {a: 'z'} AS m WITH m.a AS x REMOVE x.y", "expected a node or an edge, found String"),
    ("WITH {a: 'z'} AS m WITH m.a AS x REMOVE x:L", "expected a node, found String"),
    ("MATCH ()-[r:R]->() WITH coalesce(r) AS x SET x:L", "expected a node, found Edge"),
]


@pytest.mark.parametrize("query, message", UNTYPED_REFUSALS)
def test_a_value_of_unknown_type_that_is_no_fitting_entity_is_refused(graph, query, message):
    with pytest.raises(korvane.QueryError, match=message):
        graph.execute(query)
    assert rows(graph, "MATCH (n) WHERE n.y IS NOT NULL OR n:L RETURN count(n)") == [[0]]


# Members of lists whose items are known to be entities (a walk's edges, nodes(p),
# relationships(p), collected nodes), read back directly, through WITH, slices and
# concatenation, or unwound, are nodes and edges to read, walk from and change.
WALK_LIST_CASES = [
    ("MATCH p = (:P {name: 'a'})-[*2]->() RETURN nodes(p)[0].name AS x, relationships(p)[1].k AS y",
     [["a", 2]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() RETURN r[0].k AS x, r[-1].k AS y", [[1, 2]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() UNWIND r AS e RETURN e.k AS k, type(e) AS t",
     [[1, "R"], [2, "S"]]),
    ("MATCH p = (:P {name: 'a'})-[*2]->() WITH nodes(p) AS ns UNWIND ns AS n "
     "MATCH (n)-[e]->(m) RETURN n.name, m.name ORDER BY n.name", [["a", "b"], ["b", "c"]]),
    ("MATCH p = (:P {name: 'a'})-[*2]->() RETURN nodes(p)[0..2][1].name AS x, "
     "relationships(p)[1..][0].k AS y", [["b", 2]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() WITH r + r AS rs RETURN rs[3].k AS x", [[2]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() WITH r[0..1] AS rs UNWIND rs AS e RETURN type(e) AS t",
     [["R"]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() RETURN [e IN r | type(e)] AS t, "
     "reduce(s = 0, e IN r | s + e.k) AS total", [[["R", "S"], 3]]),
    ("MATCH (:P {name: 'a'})-[r*2]->() WITH r[1] AS e SET e.z = 6 RETURN e.z AS z", [[6]]),
]


@pytest.mark.parametrize("query, expected", WALK_LIST_CASES)
def test_members_of_lists_of_entities_are_entities(graph, query, expected):
    assert rows(graph, query) == expected


def test_a_list_of_entities_read_by_a_text_key_is_a_type_error(graph):
    with pytest.raises(korvane.QueryError, match="Type mismatch"):
        graph.execute("MATCH p = (:P {name: 'a'})-[*2]->() RETURN nodes(p)['name'] AS x")
