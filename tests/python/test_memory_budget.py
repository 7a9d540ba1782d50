"""A query whose intermediate results need more than the memory budget fails with QueryError
instead of exhausting the machine; the database stays usable and unchanged."""

import math

import pytest

import korvane

BUDGET = 8 << 20
ROWS = 400_000  # each case keeps well over BUDGET bytes of rows, groups, keys or values
NODES = 100

# (what keeps the rows, query, the answer without a budget)
HEAVY = [
    ("result rows", f"UNWIND range(1, {ROWS}) AS x RETURN x", None),
    ("sort", f"UNWIND range(1, {ROWS}) AS x WITH x ORDER BY x DESC RETURN count(x) AS c", ROWS),
    ("groups", f"UNWIND range(1, {ROWS}) AS x WITH x, count(*) AS n RETURN count(n) AS c", ROWS),
    ("distinct", f"UNWIND range(1, {ROWS}) AS x WITH DISTINCT x RETURN count(x) AS c", ROWS),
    ("collect", f"UNWIND range(1, {ROWS}) AS x UNWIND [x, x] AS y "
                "RETURN size(collect(y)) AS c", 2 * ROWS),
    ("distinct aggregate", f"UNWIND range(1, {ROWS}) AS x RETURN count(DISTINCT x) AS c", ROWS),
    ("join build", f"UNWIND range(1, {ROWS}) AS x WITH x + 0 AS y MATCH (b:B {{k: 1}}) "
                   "RETURN count(y) AS c", ROWS),
    ("list comprehension", f"RETURN size([x IN range(1, {ROWS // 2}) | [x, x, x, x]]) AS c",
     ROWS // 2),
    ("lists in a list", "RETURN size([x IN range(1, 2000) | range(1, 2000)]) AS c", 2000),
    ("replaced text", f"WITH '{'x' * 4000}' AS a RETURN size(replace(a, 'x', a)) AS c",
     4000 * 4000),
    ("pattern comprehension", "MATCH (a:A {k: 1}) RETURN size([(a)-[:L*1..7]->(b) | b.k]) AS c",
     sum(math.perm(10, n) for n in range(1, 8))),
    ("concatenated text", f"WITH '{'x' * 4000}' AS a {'WITH a + a + a + a AS a ' * 6}"
                          "RETURN size(a) AS c", 4000 * 4 ** 6),
    ("concatenated lists", f"WITH range(1, 40000) AS l {'WITH l + l + l + l AS l ' * 3}"
                           "RETURN size(l) AS c", 40000 * 4 ** 3),
    ("update input", f"UNWIND range(1, {ROWS}) AS x WITH toString(x) AS s INSERT (:N {{s: s}})",
     None),
]


@pytest.fixture(scope="module")
def directory(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("budget") / "db")
    with korvane.KorvaneDB(path) as db:
        db.execute(f"UNWIND range(1, {NODES}) AS i INSERT (:A {{k: i}}), (:B {{k: i}})")
        # Ten loops on one node: perm(10, n) walks of each length n, no loop taken twice.
        db.execute("MATCH (a:A {k: 1}) UNWIND range(1, 10) AS i INSERT (a)-[:L]->(a)")
    return path


def answer(db, query):
    rows = db.execute(query).to_list()
    return rows[0]["c"] if rows and "c" in rows[0] else None


@pytest.mark.parametrize("kind, query, expected", HEAVY, ids=[case[0] for case in HEAVY])
def test_a_query_past_the_budget_fails_and_changes_nothing(directory, kind, query, expected):
    with korvane.KorvaneDB(directory, memory_limit=BUDGET) as db:
        nodes = db.node_count
        with pytest.raises(korvane.QueryError, match="memory budget"):
            db.execute(query)
        assert db.node_count == nodes
        assert db.execute("MATCH (a:A {k: 7}) RETURN a.k AS c").to_list() == [{"c": 7}]


@pytest.mark.parametrize("kind, query, expected", [c for c in HEAVY if c[2] is not None],
                         ids=[c[0] for c in HEAVY if c[2] is not None])
def test_the_same_query_runs_within_the_default_budget(directory, kind, query, expected):
    with korvane.KorvaneDB(directory) as db:
        assert answer(db, query) == expected


def test_a_value_larger_than_the_budget_is_refused_before_it_is_built():
    with korvane.KorvaneDB(memory_limit=BUDGET) as db:
        with pytest.raises(korvane.QueryError, match="memory budget"):
            db.execute("RETURN size(range(1, 200000000)) AS c")


def test_a_transaction_keeps_its_earlier_writes_after_a_refused_statement(directory):
    with korvane.KorvaneDB(directory, memory_limit=BUDGET) as db:
        tx = db.begin_transaction()
        tx.execute("INSERT (:Kept)")
        with pytest.raises(korvane.QueryError, match="memory budget"):
            tx.execute(f"UNWIND range(1, {ROWS}) AS x RETURN x ORDER BY x")
        tx.commit()
        assert db.execute("MATCH (k:Kept) RETURN count(k) AS c").to_list() == [{"c": 1}]


@pytest.mark.parametrize("limit", [-1, "big"])
def test_a_budget_that_is_no_byte_count_is_refused(limit):
    with pytest.raises(TypeError):
        korvane.KorvaneDB(memory_limit=limit)


BIG = "x" * 200_000  # 100 nodes holding a copy each pass BUDGET
DELETED = 100_000

# (what the changes are, write statement, parameters): each one's changes pass BUDGET while
# what it reads and returns stays small.
HEAVY_WRITES = [
    ("created nodes", "FOREACH (x IN range(1, 1000) | FOREACH (y IN range(1, 200) | "
                      "CREATE (:W {y: y})))", {}),
    ("created edges", "MATCH (a:A), (b:B) FOREACH (x IN range(1, 20) | CREATE (a)-[:W]->(b))",
     {}),
    ("merged nodes", "UNWIND range(1, 2000) AS x MERGE (:W {x: x, big: toString(x) + $big})",
     {"big": BIG[:5000]}),
    ("set properties", "MATCH (a:A) SET a.big = $big + toString(a.k)", {"big": BIG}),
    ("set edge properties", "MATCH ()-[e:E]->() SET e.big = $big + toString(id(e))",
     {"big": BIG}),
    ("deleted nodes", "MATCH (d:D) DETACH DELETE d", {}),
    # A first change copies the whole property map of the entity it changes.
    ("first change of wide nodes", "MATCH (m:M) SET m.flag = 1", {}),
    ("first change of wide edges", "MATCH ()-[f:F]->() SET f.flag = 1", {}),
]
WIDE = {f"p{i}": i for i in range(1000)}
WIDE_ENTITIES = 500  # their maps pass BUDGET together, one flag each does not


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("budget") / "db")
    with korvane.KorvaneDB(path) as db:
        db.execute("UNWIND range(1, 100) AS i INSERT (:A {k: i})-[:E]->(:B {k: i})")
        db.execute(f"UNWIND range(1, {DELETED}) AS i INSERT (:D)")
        db.execute(f"UNWIND range(1, {WIDE_ENTITIES}) AS i CREATE (m:M)-[f:F]->(m) "
                   "SET m += $wide, f += $wide", {"wide": WIDE})
    return path


def shape(db):
    return (db.node_count, db.edge_count,
            db.execute("MATCH (n) WHERE n.big IS NOT NULL OR n:W OR n.flag IS NOT NULL "
                       "RETURN count(n) AS c").scalar(),
            db.execute("MATCH ()-[e]->() WHERE e.big IS NOT NULL OR type(e) = 'W' "
                       "OR e.flag IS NOT NULL RETURN count(e) AS c").scalar())


@pytest.mark.parametrize("kind, query, params", HEAVY_WRITES, ids=[c[0] for c in HEAVY_WRITES])
def test_a_write_past_the_budget_fails_and_leaves_nothing(written, kind, query, params):
    with korvane.KorvaneDB(written, memory_limit=BUDGET) as db:
        before = shape(db)
        with pytest.raises(korvane.QueryError, match="memory budget"):
            db.execute(query, params)
        assert shape(db) == before
        tx = db.begin_transaction()
        with pytest.raises(korvane.QueryError, match="memory budget"):
            tx.execute(query, params)
        tx.commit()
        assert shape(db) == before
    with korvane.KorvaneDB(written) as db:  # and nothing reached the log
        assert shape(db) == before


def test_a_transaction_counts_the_changes_of_its_earlier_statements(written):
    third = {"big": "x" * 30_000}  # 100 of these fit BUDGET twice, not three times
    with korvane.KorvaneDB(written, memory_limit=BUDGET) as db:
        tx = db.begin_transaction()
        tx.execute("MATCH (a:A) SET a.s1 = $big + toString(a.k)", third)
        tx.execute("MATCH (a:A) SET a.s2 = $big + toString(a.k)", third)
        with pytest.raises(korvane.QueryError, match="memory budget"):
            tx.execute("MATCH (a:A) SET a.s3 = $big + toString(a.k)", third)
        tx.commit()
        counts = db.execute("MATCH (a:A) RETURN count(a.s1) AS s1, count(a.s2) AS s2, "
                            "count(a.s3) AS s3").to_list()
        assert counts == [{"s1": 100, "s2": 100, "s3": 0}]
        db.execute("MATCH (a:A) REMOVE a.s1, a.s2")


def test_a_transaction_counts_the_images_its_statements_save(written):
    # Each statement saves the entry of every entity it changes again, for its own rollback.
    half = WIDE_ENTITIES // 2
    with korvane.KorvaneDB(written, memory_limit=BUDGET) as db:
        tx = db.begin_transaction()
        tx.execute("MATCH (m:M) WITH m LIMIT $half SET m.flag = 1", {"half": half})
        with pytest.raises(korvane.QueryError, match="memory budget"):
            tx.execute("MATCH (m:M) WITH m LIMIT $half SET m.flag = 2", {"half": half})
        assert tx.execute("MATCH (m:M) RETURN collect(DISTINCT m.flag) AS c").scalar() == [1]
        tx.rollback()
        assert db.execute("MATCH (m:M) RETURN count(m.flag) AS c").scalar() == 0


def test_writes_within_the_budget_are_not_refused(written):
    with korvane.KorvaneDB(written, memory_limit=BUDGET) as db:
        db.execute("FOREACH (x IN range(1, 1000) | CREATE (:W {y: x}))")
        assert db.execute("MATCH (w:W) DETACH DELETE w RETURN count(*) AS c").scalar() == 1000
        half = WIDE_ENTITIES // 2  # half the wide maps fit
        db.execute("MATCH (m:M) WITH m LIMIT $half SET m.flag = 1", {"half": half})
        assert db.execute("MATCH (m:M) RETURN count(m.flag) AS c").scalar() == half
        db.execute("MATCH (m:M) REMOVE m.flag")
