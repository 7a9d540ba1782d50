"""The clause pipeline from Python: queries starting with any clause, UNWIND, WITH paging,
UNION, OPTIONAL MATCH ... WHERE, CREATE/INSERT of whole patterns, and their misuse errors."""

import pytest

import korvane

from small_stack import on_small_stack


def rows(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


@pytest.fixture
def chain(db):
    db.execute("CREATE (a:P {name: 'a', n: 1})-[:R {w: 1}]->(b:P {name: 'b', n: 2})"
               "-[:R {w: 2}]->(c:P {name: 'c', n: 3})")
    return db


CLAUSES = [
    ("RETURN 1 + 1 AS two", [[2]]),
    ("WITH 42 AS x RETURN x", [[42]]),
    ("UNWIND [3, 1, 2] AS x RETURN x ORDER BY x", [[1], [2], [3]]),
    ("UNWIND [] AS x RETURN x", []),
    ("UNWIND null AS x RETURN x", []),
    ("UNWIND $xs AS x RETURN x", [[1], [2]]),
    ("MATCH (n:P) WITH n ORDER BY n.n DESC LIMIT 2 RETURN n.name", [["c"], ["b"]]),
    ("MATCH (n:P) WITH n.n AS k SKIP 1 WHERE k > 2 RETURN k", [[3]]),
    ("MATCH (n:P) WITH * RETURN n.name ORDER BY n.name", [["a"], ["b"], ["c"]]),
    ("MATCH (a:P)-[r:R {w: 2}]->(b) RETURN a.name, b.name", [["b", "c"]]),
    ("MATCH (a:P {name: 'a'})-->(b)-->(c) RETURN c.name", [["c"]]),
    ("MATCH (a:P)<--(b) RETURN a.name ORDER BY a.name", [["b"], ["c"]]),
    ("RETURN 1 AS x UNION RETURN 1 AS x", [[1]]),
    ("RETURN 1 AS x UNION ALL RETURN 1 AS x", [[1], [1]]),
    ("MATCH (n:P) RETURN n.name AS x UNION RETURN 'z' AS x", [["a"], ["b"], ["c"], ["z"]]),
    # The WHERE of an OPTIONAL MATCH never drops the required row.
    ("MATCH (a:P) OPTIONAL MATCH (a)-->(b) WHERE b.name = 'c' "
     "RETURN a.name, b.name ORDER BY a.name", [["a", None], ["b", "c"], ["c", None]]),
    ("MATCH (a:P) OPTIONAL MATCH (b:P) WHERE a.n = 1 AND b.n = 3 "
     "RETURN a.name, b.name ORDER BY a.name", [["a", "c"], ["b", None], ["c", None]]),
    ("OPTIONAL MATCH (n:Nothing) RETURN n", [[None]]),
    ("MATCH (n:P) WHERE NOT n.n > 2 RETURN n.name ORDER BY n.name", [["a"], ["b"]]),
    ("MATCH (n:`P`) RETURN n.name AS `the name` ORDER BY `the name` LIMIT 1", [["a"]]),
    ("// a comment\nMATCH (n:P) /* another */ RETURN count(n) AS c;", [[3]]),
]


@pytest.mark.parametrize("query, expected", CLAUSES)
def test_clauses(chain, query, expected):
    got = rows(chain, query, {"xs": [1, 2]})
    if "ORDER BY" not in query:
        got, expected = sorted(got, key=repr), sorted(expected, key=repr)
    assert got == expected


CREATES = [
    # query, then a check query and its rows
    ("CREATE (a:X {k: 1 + 1, l: [1, 2]})-[:T {w: -1}]->(b:Y)<-[:U]-(c:Z)",
     "MATCH (a:X)-[t:T]->(b:Y)<-[:U]-(c:Z) RETURN a.k, a.l, t.w", [[2, [1, 2], -1]]),
    ("INSERT (:X), (:X), (:Y) INSERT (:Y)",
     "MATCH (n) RETURN count(n) AS c", [[4]]),
    ("UNWIND [1, 2, 3] AS i CREATE (:N {i: i})",
     "MATCH (n:N) RETURN sum(n.i) AS s", [[6]]),
    ("CREATE (a:A {name: 'a'}), (b:B {name: 'b'}) CREATE (a)-[:R]->(b), (b)-[:S]->(a)",
     "MATCH (x)-[r]->(y) RETURN x.name, y.name ORDER BY x.name", [["a", "b"], ["b", "a"]]),
    ("CREATE (n:M {x: null, y: 1})", "MATCH (n:M) RETURN keys(n) AS k", None),
]


@pytest.mark.parametrize("query, check, expected", CREATES)
def test_create_patterns(db, query, check, expected):
    db.execute(query)
    if expected is not None:
        assert rows(db, check) == expected


def test_create_reuses_matched_nodes(chain):
    chain.execute("MATCH (a:P {name: 'a'}), (c:P {name: 'c'}) CREATE (c)-[:BACK {w: 9}]->(a)")
    assert rows(chain, "MATCH (x)-[r:BACK]->(y) RETURN x.name, r.w, y.name") == [["c", 9, "a"]]
    assert rows(chain, "MATCH (n) RETURN count(n) AS c") == [[3]]


def test_a_statement_reads_the_properties_it_created(db):
    assert rows(db, "CREATE (n:New {brand_new_key: 'foo'}) RETURN n.brand_new_key AS p, "
                    "labels(n) AS l") == [["foo", ["New"]]]


def test_create_returns_created_nodes(db):
    result = db.execute("INSERT (a:Q), (:Q)")
    assert len(result.columns) == 2
    assert len(result.to_list()) == 1


def test_wide_statements_are_not_deep(db):
    patterns = ", ".join(f"(:Bulk {{i: {i}}})" for i in range(10000))
    db.execute("INSERT " + patterns)
    assert rows(db, "MATCH (n:Bulk) RETURN count(n) AS c") == [[10000]]
    labels = "".join(f":L{i}" for i in range(100000))
    assert rows(db, f"MATCH (n{labels}) RETURN count(n) AS c") == [[0]]


def test_a_node_with_very_many_labels_keeps_each_once_in_written_order(tmp_path):
    # Written with 30,000 labels (each twice) and given 30,000 more (some it has): every label
    # once, in the order first written, also after reopening.
    written = [f"L{i}" for i in range(30000)]
    added = [f"M{i}" for i in range(30000)] + ["L7", "M3"]
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.execute("INSERT (:" + ":".join(written + written) + ")")
        db.execute("MATCH (n) SET n:" + ":".join(added))
        expected = written + added[:30000]
        assert rows(db, "MATCH (n) RETURN labels(n) AS l") == [[expected]]
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert rows(db, "MATCH (n) RETURN labels(n) AS l") == [[expected]]
        assert rows(db, "MATCH (n:L29999:M0) RETURN count(n) AS c") == [[1]]


@pytest.mark.parametrize("query, message", [
    ("CREATE (a)-[:R|S]->(b)", "Exactly one relationship type must be specified for CREATE"),
    ("CREATE (a)-[]->(b)", "Exactly one relationship type must be specified for CREATE"),
    ("CREATE (a)-[:R]-(b)", "Only directed relationships are supported in CREATE"),
    ("INSERT (n), (n)", "Variable `n` already declared"),
    ("MATCH (n) CREATE (n:Again)", "Variable `n` already declared"),
    ("CREATE (a)-[r:R]->(b), (a)-[r:R]->(b)", "Variable `r` already declared"),
    ("CREATE (a {m: $m})", "property value"),
    ("UNWIND [1] AS x UNWIND [2] AS x RETURN x", "Variable `x` already declared"),
    ("RETURN 1 AS a UNION RETURN 1 AS b", "same column names"),
    ("MATCH (n) WITH n.x RETURN 1", "must be aliased"),
    ("MATCH (n) RETURN n.x + 1, n.y + 1", "Duplicate column name 'expr'"),
])
def test_misuse_is_a_query_error_and_changes_nothing(db, query, message):
    with pytest.raises(RuntimeError) as info:
        db.execute(query, {"m": {"k": 1}})
    assert message in str(info.value)
    assert db.node_count == 0


def test_deep_statements_run_on_a_small_stack(db):
    db.execute("CREATE (:S {v: 1})")
    withs = "MATCH (n:S) " + "WITH n " * 1000 + "RETURN n.v AS v"
    hops = "MATCH (a:S)" + "-->()" * 1000 + " RETURN count(a) AS c"
    parens = "RETURN " + "(" * 255 + "1" + ")" * 255 + " AS x"
    results = on_small_stack(lambda: {
        name: rows(db, query)
        for name, query in (("withs", withs), ("hops", hops), ("parens", parens))
    })
    assert results == {"withs": [[1]], "hops": [[0]], "parens": [[1]]}


@pytest.mark.parametrize("query", [
    "MATCH (a)" + "-->(b)" * 100000 + " RETURN a",
    "MATCH (a) " * 100000 + "RETURN a",
], ids=["path", "clauses"])
def test_too_long_statements_fail_clearly(db, query):
    with pytest.raises(RuntimeError, match="Query too long: too many clauses or pattern steps"):
        db.execute(query)
