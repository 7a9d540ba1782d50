"""Names and items around projections: keywords that are also variable names, numeric
parameter names, ORDER BY and WHERE after a grouping or DISTINCT projection that read its
items through expressions, aliases inside ORDER BY expressions, and SKIP or LIMIT computed
once from an expression that reads no row."""

import pytest


@pytest.fixture
def graph(db):
    db.execute("CREATE (:P {name: 'a', num: 3})-[:KNOWS {name: 'monkey'}]->(:P {name: 'b', num: 1}), "
               "(:P {name: 'c', num: 2})")
    return db


def rows(db, query, **params):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


CASES = [
    # keywords that name variables
    ("MATCH (node)-[r:KNOWS {name: 'monkey'}]->(a) RETURN a.name", {}, [["b"]]),
    ("MATCH (node)-[r:KNOWS]->(a) WHERE r.name = 'monkey' RETURN node.name", {}, [["a"]]),
    ("MATCH (row:P) WITH collect(row) AS rows UNWIND rows AS node RETURN node.name ORDER BY node.name",
     {}, [["a"], ["b"], ["c"]]),
    ("MATCH (a)<-[like]-(b) RETURN like.name AS n, type(like) AS t", {}, [["monkey", "KNOWS"]]),
    ("UNWIND [1, 2] AS type RETURN type * 10 AS v ORDER BY v", {}, [[10], [20]]),
    ("WITH [1, 2] AS edge RETURN [node IN edge | node + 1] AS v", {}, [[[2, 3]]]),
    # numeric parameter names
    ("MATCH (n:P) WHERE n.num = $1 AND n.name = $2 RETURN n.name", {"1": 3, "2": "a"}, [["a"]]),
    # ORDER BY after grouping reads grouped items inside expressions
    ("MATCH (a:P) WITH a.name AS name, count(*) AS cnt ORDER BY a.name + 'C' DESC LIMIT 1 "
     "RETURN name, cnt", {}, [["c", 1]]),
    ("MATCH (n:P) WITH avg(n.num) AS mean ORDER BY $k + avg(n.num) - 1000 RETURN mean",
     {"k": 7}, [[2.0]]),
    ("MATCH (n:P) WITH n.num % 2 AS odd, count(n.name) AS c ORDER BY odd + count(n.name) DESC "
     "RETURN odd, c", {}, [[1, 2], [0, 1]]),
    ("MATCH (n:P) RETURN n.num % 2 AS odd, count(*) AS c ORDER BY n.num % 2 + count(*)",
     {}, [[0, 1], [1, 2]]),
    # WHERE after DISTINCT reads the item through its expression
    ("MATCH (a:P) WITH DISTINCT a.name AS name WHERE a.name = 'b' RETURN name", {}, [["b"]]),
    # an alias inside an ORDER BY expression is the item
    ("MATCH (n:P) RETURN n.num AS n ORDER BY n * -1", {}, [[3], [2], [1]]),
    ("MATCH (a:P) WITH a.num AS x WITH x % 3 AS x ORDER BY x * -1 LIMIT 2 RETURN x", {}, [[2], [1]]),
    ("MATCH (a:P) RETURN a AS p ORDER BY p.num DESC LIMIT 1", {}, None),
    ("MATCH (a:P) WITH {v: a.num} AS m RETURN m AS q ORDER BY q.v LIMIT 1", {}, [[{"v": 1}]]),
    # SKIP and LIMIT computed once from an expression of no row
    ("MATCH (n:P) WITH n SKIP toInteger(rand() * 0.5) RETURN count(*) AS c", {}, [[3]]),
    ("MATCH (n:P) RETURN n.name ORDER BY n.name LIMIT toInteger(ceil(rand() + 1.0))", {},
     [["a"], ["b"]]),
]


@pytest.mark.parametrize("query, params, expected", CASES)
def test_clause_names_and_items(graph, query, params, expected):
    if expected is None:  # the node with the largest num
        expected = rows(graph, "MATCH (a:P {num: 3}) RETURN a")
    assert rows(graph, query, **params) == expected


@pytest.mark.parametrize("query", [
    # an aggregate inside ORDER BY that is not an item stays an error
    "MATCH (n:P) WITH n.name AS name, count(*) AS c ORDER BY sum(n.num) RETURN name",
    # SKIP still may not read a row
    "MATCH (n:P) RETURN n SKIP n.num",
])
def test_what_ordering_and_paging_still_refuse(graph, query):
    import korvane
    with pytest.raises(korvane.QueryError):
        graph.execute(query)
