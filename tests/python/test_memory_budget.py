"""A query whose intermediate results need more than the memory budget fails with QueryError
instead of exhausting the machine; the database stays usable and unchanged."""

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
    ("update input", f"UNWIND range(1, {ROWS}) AS x WITH toString(x) AS s INSERT (:N {{s: s}})",
     None),
]


@pytest.fixture(scope="module")
def directory(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("budget") / "db")
    with korvane.KorvaneDB(path) as db:
        db.execute(f"UNWIND range(1, {NODES}) AS i INSERT (:A {{k: i}}), (:B {{k: i}})")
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
