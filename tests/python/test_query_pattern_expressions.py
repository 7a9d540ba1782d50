"""Patterns inside expressions: pattern predicates in WHERE, EXISTS subqueries and pattern
comprehensions."""

import pytest

import korvane


def rows(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


@pytest.fixture
def people(db):
    # a -KNOWS-> b -KNOWS-> c, a -LIKES-> c, d alone; x grows along the chain.
    db.execute("CREATE (a:P {name: 'a', x: 1})-[:KNOWS]->(b:P {name: 'b', x: 2})"
               "-[:KNOWS]->(c:P {name: 'c', x: 3}), (a)-[:LIKES]->(c), (d:Q {name: 'd'})")
    return db


PREDICATES = [
    ("MATCH (n) WHERE (n)-[:KNOWS]->() RETURN n.name ORDER BY n.name", [["a"], ["b"]]),
    ("MATCH (n) WHERE NOT (n)-->() RETURN n.name ORDER BY n.name", [["c"], ["d"]]),
    ("MATCH (n) WHERE (n)<-[:KNOWS]-() RETURN n.name ORDER BY n.name", [["b"], ["c"]]),
    ("MATCH (n) WHERE (n)-[:KNOWS*2]->() RETURN n.name", [["a"]]),
    ("MATCH (n) WHERE (n)-[:KNOWS]->(:P {x: 3}) RETURN n.name", [["b"]]),
    # Both ends bound: the pattern must join exactly those two nodes.
    ("MATCH (m), (n) WHERE (m)-[:KNOWS]->(n) RETURN m.name, n.name ORDER BY m.name",
     [["a", "b"], ["b", "c"]]),
    ("MATCH (m), (n) WHERE (m)-[:KNOWS*]->(n) RETURN m.name, n.name ORDER BY m.name, n.name",
     [["a", "b"], ["a", "c"], ["b", "c"]]),
    # A bound edge must be the one the pattern walks.
    ("MATCH (m)-[r]->(n) WHERE (n)<-[r:KNOWS]-() RETURN m.name, n.name ORDER BY m.name",
     [["a", "b"], ["b", "c"]]),
    # In boolean logic and in a WITH's WHERE; exists(pattern) is the same test.
    ("MATCH (n) WHERE (n)-[:LIKES]->() OR (n)<-[:LIKES]-() RETURN n.name ORDER BY n.name",
     [["a"], ["c"]]),
    ("MATCH (n) WITH n WHERE (n)-->() AND n.x > 1 RETURN n.name", [["b"]]),
    ("MATCH (n) WHERE exists((n)-[:LIKES]->()) RETURN n.name", [["a"]]),
    # A parenthesised expression is still one.
    ("MATCH (n) WHERE (n.x) > 2 RETURN n.name", [["c"]]),
]


@pytest.mark.parametrize("query,expected", PREDICATES)
def test_pattern_predicates(people, query, expected):
    assert rows(people, query) == expected


EXISTS = [
    ("MATCH (n) WHERE EXISTS { (n)-->() } RETURN n.name ORDER BY n.name", [["a"], ["b"]]),
    ("MATCH (n) WHERE EXISTS { (n)-->(m) WHERE m.x = 3 } RETURN n.name ORDER BY n.name",
     [["a"], ["b"]]),
    ("MATCH (n) WHERE EXISTS { MATCH (n)-->(m) WHERE m.x > n.x + 1 RETURN m } RETURN n.name",
     [["a"]]),
    ("MATCH (n) WHERE EXISTS { MATCH (n)-->(m) WITH m WHERE m.x = 2 RETURN m.name } "
     "RETURN n.name", [["a"]]),
    ("MATCH (n) WHERE NOT EXISTS { MATCH (n)-[:KNOWS]->() } RETURN n.name ORDER BY n.name",
     [["c"], ["d"]]),
]


@pytest.mark.parametrize("query,expected", EXISTS)
def test_exists_subqueries(people, query, expected):
    assert rows(people, query) == expected


COMPREHENSIONS = [
    ("MATCH (n) RETURN n.name, [(n)-->(m) WHERE m.x > 1 | m.name] ORDER BY n.name",
     [["a", ["b", "c"]], ["b", ["c"]], ["c", []], ["d", []]]),
    ("MATCH (n {name: 'a'}) RETURN [(n)-[r]->() | type(r)] AS types", [[["KNOWS", "LIKES"]]]),
    ("MATCH (n {name: 'a'}) RETURN [p = (n)-[:KNOWS*]->() | length(p)] AS lengths",
     [[[1, 2]]]),
    ("MATCH (n {name: 'a'}) RETURN size([(n)-->() | 1]) AS degree", [[2]]),
    ("MATCH (n) WITH n, [(n)<--(m) | m.name] AS sources WHERE size(sources) > 1 "
     "RETURN n.name, 'a' IN sources AND 'b' IN sources", [["c", True]]),
    # Names bound in the comprehension are its own: the outer m is untouched.
    ("MATCH (m {name: 'd'}) RETURN m.name, [(n {name: 'b'})-->(m) | m.name] AS l",
     [["d", []]]),
    # A list of one parenthesised value, and a comparison in a list, stay lists.
    ("WITH 1 AS x RETURN [(x)] AS a, [x = (x)] AS b", [[[1], [True]]]),
]


@pytest.mark.parametrize("query,expected", COMPREHENSIONS)
def test_pattern_comprehensions(people, query, expected):
    assert rows(people, query) == expected


REFUSED = [
    # A pattern predicate tests bound variables; it may not introduce any.
    "MATCH (n) WHERE (n)-[r]->() RETURN n",
    "MATCH (n) WHERE (n)-->(m) RETURN n",
    "MATCH (n) WHERE ()-->() RETURN n",
    # Outside WHERE a pattern is no expression.
    "MATCH (n) RETURN (n)-->()",
    "MATCH (n) WITH (n)-->() AS x RETURN x",
    # A subquery reads; it does not write.
    "MATCH (n) WHERE EXISTS { MATCH (n)-->(m) CREATE (m)-[:X]->() } RETURN n",
]


@pytest.mark.parametrize("query", REFUSED)
def test_pattern_expressions_refused(people, query):
    with pytest.raises(korvane.QueryError):
        people.execute(query).to_list()


NOT_CONDITIONS = [
    ("MATCH (n) WHERE (n) RETURN n", "found a node"),
    ("MATCH (n)-[r]->() WHERE r RETURN n", "found an edge"),
    ("MATCH p = (n)-->() WHERE n.x = 1 OR p RETURN n", "found a path"),
    ("MATCH (n)-[r*]->() WHERE NOT r RETURN n", "found a list of edges"),
    ("OPTIONAL MATCH (n)-->(m) WHERE m AND true RETURN n", "found a node"),
]


@pytest.mark.parametrize("query,message", NOT_CONDITIONS)
def test_an_entity_is_no_condition_even_where_no_row_reaches_it(db, query, message):
    # Refused before any row is read, so an empty graph does not hide the mistake.
    with pytest.raises(korvane.QueryError, match=message):
        db.execute(query)
