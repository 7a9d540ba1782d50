"""WHERE after WITH also sees the names the projection drops, as long as the projection
neither groups nor removes duplicates; it filters after ORDER BY, SKIP and LIMIT."""

import pytest

import korvane


@pytest.fixture
def graph(db):
    db.execute("CREATE (a:A {name: 'a', tag: 'B'})-[:KNOWS]->(b:B {name: 'b', tag: 'C'}), "
               "(:B {name: 'c'})")
    return db


def rows(db, query):
    return sorted(list(r.values()) for r in db.execute(query).to_list())


CASES = [
    ("MATCH (a:A), (other:B) OPTIONAL MATCH (a)-[r]->(other) WITH other WHERE r IS NULL "
     "RETURN other.name", [["c"]]),
    ("MATCH (a:A), (other:B) OPTIONAL MATCH (a)-[r]->(other) WITH other WHERE r IS NOT NULL "
     "RETURN other.name", [["b"]]),
    ("MATCH (n) WITH n.tag AS t WHERE n.name = 'b' RETURN *", [["C"]]),
    ("MATCH (n) WITH n.tag AS t WHERE t = 'B' OR n.name = 'c' RETURN coalesce(t, '-')",
     [["-"], ["B"]]),
    # the alias wins over the name it hides
    ("MATCH (n) WITH n.name AS n WHERE n = 'a' RETURN n", [["a"]]),
    # the filter runs after the paging
    ("MATCH (n) WITH n.name AS x ORDER BY x LIMIT 2 WHERE n.name <> 'a' RETURN x", [["b"]]),
    # the dropped names are gone again after the clause
    ("MATCH (n) WITH n.name AS x WHERE n.tag IS NULL RETURN *", [["c"]]),
]


@pytest.mark.parametrize("query, expected", CASES)
def test_where_after_with_reads_dropped_names(graph, query, expected):
    assert rows(graph, query) == expected


@pytest.mark.parametrize("query", [
    "MATCH (n) WITH n.name AS x WHERE n.tag IS NULL RETURN n",
    "MATCH (n) WITH count(*) AS c WHERE n.name = 'a' RETURN c",
    "MATCH (n) WITH DISTINCT n.tag AS t WHERE n.name = 'a' RETURN t",
])
def test_dropped_names_stay_out_of_reach_elsewhere(graph, query):
    with pytest.raises(korvane.QueryError, match="Undefined variable 'n'"):
        graph.execute(query)
