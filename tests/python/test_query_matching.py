"""Pattern matching semantics: within one MATCH an edge binds at most once per row, and an
undirected pattern meets a self-loop once."""

import pytest


def rows(db, query):
    return sorted(list(r.values()) for r in db.execute(query).to_list())


@pytest.fixture
def graph(db):
    # a -> b -> c, and a self-loop on c.
    db.execute("CREATE (a:N {name: 'a'})-[:R {k: 1}]->(b:N {name: 'b'})"
               "-[:R {k: 2}]->(c:N {name: 'c'})-[:R {k: 3}]->(c)")
    return db


CASES = [
    # Two undirected steps never walk back over the edge they came along.
    ("MATCH (x)-[r1]-(y)-[r2]-(z) WHERE x.name = 'a' RETURN z.name", [["c"]]),
    ("MATCH (x)-[r1]-(y)-[r2]-(z) WHERE r1 = r2 RETURN count(*)", [[0]]),
    ("MATCH (x {name: 'b'})--(y)--(z) RETURN y.name, z.name", [["c", "c"]]),
    # Separate patterns of one MATCH share the rule; separate MATCH clauses do not.
    ("MATCH (x)-[r1]->(y), (u)-[r2]->(v) RETURN count(*)", [[6]]),
    ("MATCH (x)-[r1]->(y) MATCH (u)-[r2]->(v) RETURN count(*)", [[9]]),
    ("MATCH ()-[r1 {k: 1}]->(), ()-[r2 {k: 1}]->() RETURN count(*)", [[0]]),
    # Undirected self-loop: once, not once per direction.
    ("MATCH (c {name: 'c'})-[r]-(c) RETURN r.k", [[3]]),
    ("MATCH (c {name: 'c'})-[r]-(x) RETURN r.k, x.name", [[2, "b"], [3, "c"]]),
    ("MATCH (c {name: 'c'})--() RETURN count(*)", [[2]]),
    ("MATCH (n)--() RETURN count(*)", [[5]]),
    ("MATCH (c {name: 'c'}) WHERE EXISTS { MATCH (c)-[r]-(c)-[s]-(c) } RETURN c", []),
    ("MATCH (c {name: 'c'})-[:R]-(x) RETURN count(x)", [[2]]),
    ("MATCH (c {name: 'c'})-[r]-(c)-[s]-(c) RETURN count(*)", [[0]]),
    # Property maps read variables bound by earlier clauses, row by row.
    ("UNWIND ['a', 'c', 'z'] AS wanted MATCH (x {name: wanted}) RETURN x.name",
     [["a"], ["c"]]),
    ("UNWIND [1, 3] AS k MATCH (x)-[r {k: k}]->(y) RETURN k, x.name, y.name",
     [[1, "a", "b"], [3, "c", "c"]]),
    ("WITH {to: 'b'} AS m MATCH (x:N)-->(y {name: m.to}) RETURN x.name", [["a"]]),
    ("MATCH (a {name: 'a'}) WITH a, 'b' AS next MATCH (y {name: next})<--(a) RETURN y.name",
     [["b"]]),
    # ... and OPTIONAL MATCH keeps each earlier row, repeated ones included, once per match.
    ("UNWIND ['a', 'z', 'a'] AS w OPTIONAL MATCH (x {name: w}) RETURN w, x.name",
     [["a", "a"], ["a", "a"], ["z", None]]),
    ("UNWIND [1, 9] AS k OPTIONAL MATCH (x)-[r {k: k}]->(y) RETURN k, y.name",
     [[1, "b"], [9, None]]),
]


@pytest.mark.parametrize("query, expected", CASES)
def test_matching(graph, query, expected):
    assert rows(graph, query) == expected


def test_edges_of_different_types_may_not_coincide(db):
    db.execute("CREATE (a)-[:R]->(b), (b)-[:S]->(a)")
    assert rows(db, "MATCH (x)-[:R]->(y)-[:S]->(x) RETURN count(*)") == [[1]]
    assert rows(db, "MATCH (x)-[:R|S]-(y)-[:S|R]-(x) RETURN count(*)") == [[4]]


COUNTED_CHAINS = [
    "MATCH (a:P)-[:K]->(b)-[:K]->(c) WHERE a.age < 20 RETURN count(c)",
    "MATCH (a:P)-[:K]->(b)-[:K]-(c) RETURN count(*)",
    "MATCH (a)-[]->(b)<-[]-(c) RETURN count(c)",
    "MATCH (a)-[r]->(b)-[s:K|L]->(c)-[t]->(d) RETURN count(t)",
    "MATCH (a)-[:K]-(b)-[:K]-(c) RETURN count(*)",
    "MATCH (a)-[:K]->(b)-[:L]->(c) RETURN count(*)",
]


@pytest.mark.parametrize("query", COUNTED_CHAINS)
def test_a_counted_chain_leaves_out_the_edges_a_row_already_holds(db, query):
    # Self-loops make the last step meet an edge of an earlier one: the count computed from
    # degrees must equal the rows the chain produces.
    import random
    rng = random.Random(2)
    ids = [db.create_node(["P"], {"age": rng.randrange(40)}).id for _ in range(40)]
    for _ in range(200):
        a = rng.choice(ids)
        b = a if rng.random() < 0.15 else rng.choice(ids)
        db.create_edge(a, b, rng.choice(["K", "L"]))
    counted = db.execute(query).to_list()[0]
    produced = db.execute(query.replace("RETURN", "WITH * RETURN")).to_list()[0]
    assert list(counted.values()) == list(produced.values())
    assert "CountExpand" in str(db.execute("EXPLAIN " + query).to_list())
