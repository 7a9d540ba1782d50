"""OPTIONAL MATCH whose WHERE reads the required side: each required row, repeated or holding
nulls, meets exactly its own matches."""

import pytest


def rows(db, query):
    return sorted((list(r.values()) for r in db.execute(query).to_list()), key=repr)


@pytest.fixture
def graph(db):
    # a has two parallel edges to b; c has none; b has one edge to c.
    db.execute("CREATE (a:P {name: 'a', n: 1}), (b:P {name: 'b', n: 2}), "
               "(c:P {name: 'c', n: 3}), (a)-[:R]->(b), (a)-[:R]->(b), (b)-[:R]->(c)")
    return db


CASES = [
    # Repeated required rows (two parallel edges) each meet the optional match once.
    ("MATCH (a {name: 'a'})-->(b) OPTIONAL MATCH (b)-->(c) WHERE a.n < c.n "
     "RETURN a.name, b.name, c.name", [["a", "b", "c"], ["a", "b", "c"]]),
    ("MATCH (a {name: 'a'})-->(b) OPTIONAL MATCH (x:P) WHERE x.n > b.n "
     "RETURN count(*) AS n, count(x) AS m", [[2, 2]]),
    # Repeated optional matches (parallel edges) are all kept, for each required row.
    ("UNWIND [1, 1] AS k MATCH (a {name: 'a'}) OPTIONAL MATCH (a)-->(b) WHERE k = 1 "
     "RETURN count(*) AS n, count(b) AS m", [[4, 4]]),
    # A required row holding null still meets its matches.
    ("WITH null AS z MATCH (a {name: 'a'}) OPTIONAL MATCH (x:P) WHERE z IS NULL AND x.n > 2 "
     "RETURN a.name, x.name", [["a", "c"]]),
    ("UNWIND [null, null, 1] AS z OPTIONAL MATCH (x:P) WHERE coalesce(z, 0) + x.n = 3 "
     "RETURN z, x.name", [[1, "b"], [None, "c"], [None, "c"]]),
    # Required rows computed by WITH, aggregates included, are joined back too.
    ("MATCH (p:P) WITH count(*) AS c, 1 AS one MATCH (x {name: 'b'}) "
     "OPTIONAL MATCH (x)-->(y) WHERE c = 3 AND one = 1 RETURN c, y.name", [[3, "c"]]),
    # A required row the condition rejects keeps one null row.
    ("UNWIND [1, 1, 5] AS k OPTIONAL MATCH (x:P) WHERE x.n = k RETURN k, x.name",
     [[1, "a"], [1, "a"], [5, None]]),
]


@pytest.mark.parametrize("query, expected", CASES)
def test_optional_match_joins_back_exactly(graph, query, expected):
    assert rows(graph, query) == expected
