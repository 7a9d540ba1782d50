"""Nodes and edges gathered by collect, min and max stay nodes and edges: their properties,
types and labels can be read after WITH, through an index, UNWIND or a list comprehension.
And names a statement creates (labels, edge types) are matched by its later clauses."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    db.execute("CREATE (:P {name: 'a'})-[:R {k: 1}]->(:P {name: 'b'})-[:S {k: 2}]->(:Q {name: 'c'})")
    return db


def rows(db, query):
    return sorted(list(r.values()) for r in db.execute(query).to_list())


ENTITY_CASES = [
    # min and max choose one entity
    ("MATCH (n:P) WITH min(n) AS m RETURN m.name", [["a"]]),
    ("MATCH (n:P) WITH max(n) AS m RETURN m.name, labels(m)", [["b", ["P"]]]),
    ("MATCH ()-[r]->() WITH max(r) AS m RETURN type(m), m.k", [["S", 2]]),
    ("MATCH (n:Missing) WITH min(n) AS m RETURN m", [[None]]),
    ("MATCH (n:P) WITH min(n) AS m MATCH (m)-[r]->() RETURN type(r)", [["R"]]),
    # collect keeps the list's elements entities
    ("MATCH (n) WITH collect(n) AS ns RETURN size(ns)", [[3]]),
    ("MATCH (n:P) WITH n ORDER BY n.name WITH collect(n) AS ns RETURN ns[0].name AS first, ns[1].name AS second",
     [["a", "b"]]),
    ("MATCH (n) WITH collect(n) AS ns UNWIND ns AS m RETURN m.name", [["a"], ["b"], ["c"]]),
    ("MATCH (n) WITH collect(n) AS ns RETURN [x IN ns WHERE x.name <> 'b' | x.name] AS names",
     [[["a", "c"]]]),
    ("MATCH ()-[r]->() WITH collect(r) AS rs UNWIND rs AS e RETURN type(e), e.k",
     [["R", 1], ["S", 2]]),
    ("MATCH ()-[r:R]->() WITH collect(r) AS rs RETURN type(rs[0])", [["R"]]),
    ("MATCH (n:Q) WITH collect(n) AS ns RETURN ns[5].name", [[None]]),
]


@pytest.mark.parametrize("query, expected", ENTITY_CASES)
def test_aggregated_entities_stay_entities(graph, query, expected):
    assert rows(graph, query) == expected


def test_collected_nodes_are_returned_like_nodes(graph):
    ids = [r["n"] for r in graph.execute("MATCH (n:P) RETURN n ORDER BY n.name").to_list()]
    collected = graph.execute("MATCH (n:P) WITH n ORDER BY n.name RETURN collect(n) AS ns")
    assert collected.to_list() == [{"ns": ids}]


NEW_NAME_CASES = [
    ("CREATE (:Fresh {v: 1}) WITH 1 AS x MATCH (n:Fresh) RETURN n.v", [[1]]),
    ("CREATE (a:X)-[:NEWTYPE]->(b) WITH a MATCH (a)-[r:NEWTYPE]->() RETURN count(r)", [[1]]),
    ("MERGE (:Merged {k: 1}) WITH 1 AS x MATCH (m:Merged) RETURN m.k", [[1]]),
    ("MATCH (n:Q) SET n:Later WITH 1 AS x MATCH (m:Later) RETURN m.name", [["c"]]),
    ("CREATE (:Fresh2) WITH 1 AS x MATCH (n:Fresh2:Other) RETURN count(n)", [[0]]),
]


@pytest.mark.parametrize("query, expected", NEW_NAME_CASES)
def test_names_created_by_a_statement_are_matched_later_in_it(graph, query, expected):
    assert rows(graph, query) == expected


MIXED_LIST_CASES = [
    ("MATCH (n:P) RETURN [n, 1][1] AS one, [n, 1][0].name AS name", [[1, "a"], [1, "b"]]),
    ("MATCH p = (n:P {name: 'a'})-->() RETURN size([n, p]) AS s", [[2]]),
    ("MATCH (n)-[r]->() WITH [r, 1] AS l RETURN type(l[0])", [["R"], ["S"]]),
    ("MATCH (n)-[r]->() WITH [n, r, 3.14] AS l UNWIND l AS x RETURN count(x)", [[6]]),
]


@pytest.mark.parametrize("query, expected", MIXED_LIST_CASES)
def test_a_list_may_mix_entities_with_other_values(graph, query, expected):
    # Entities inside lists are references, not numbers, so mixing is safe.
    assert rows(graph, query) == expected


def test_a_list_of_entities_is_kept(graph):
    got = graph.execute("MATCH (a:P)-[r:R]->(b) RETURN [a, null, r, b] AS l, a, r, b").to_list()
    row = got[0]
    assert got == [{"l": [row["a"], None, row["r"], row["b"]], "a": row["a"], "r": row["r"],
                    "b": row["b"]}]
