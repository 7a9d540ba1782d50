"""Statements that are long rather than deep: machine-written chains of OR, AND and XOR, long
arithmetic chains, long UNIONs, each also run on a thread with a small stack."""

import pytest

from small_stack import on_small_stack

TOO_LONG = "Query too long: a chain of more than 1000 operators"


def values(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


@pytest.fixture
def numbered(db):
    db.execute("UNWIND range(0, 199) AS i CREATE (:N {id: i})")
    return db


TERMS = {
    "plain": "n.id = {i}",
    # Each '(' first tries to read a pattern: an attempt must cost its own length only.
    "grouped": "(n.id = {i} AND n.id <> -1)",
}


@pytest.mark.parametrize("terms", [5000, 100000])
@pytest.mark.parametrize("term", TERMS.values(), ids=TERMS.keys())
def test_long_or_chain_matches_like_in(numbered, terms, term):
    wanted = list(range(-3 * terms, 3 * terms, 6))[:terms]
    chain = " OR ".join(term.format(i=i) for i in wanted)
    query = f"MATCH (n:N) WHERE {chain} RETURN n.id ORDER BY n.id"
    expected = values(numbered, "MATCH (n:N) WHERE n.id IN $ids RETURN n.id ORDER BY n.id",
                      {"ids": wanted})
    assert len(expected) == 34
    assert on_small_stack(lambda: values(numbered, query)) == expected


def three_valued(op, items):
    """The fold of `items` (True, False, None) by AND, OR or XOR in three-valued logic."""
    result = items[0]
    for item in items[1:]:
        if op == "XOR":
            result = None if result is None or item is None else result != item
        elif op == "AND":
            result = False if False in (result, item) else None if None in (result, item) else True
        else:
            result = True if True in (result, item) else None if None in (result, item) else False
    return result


def logical_items(length, placed):
    items = [placed.get("rest", True)] * length
    for position, value in placed.items():
        if position != "rest":
            items[position] = value
    return items


LOGICAL_CHAINS = [
    ("AND", {}, True),
    ("AND", {2500: None}, None),
    ("AND", {0: None, 4999: False}, False),
    ("OR", {"rest": False}, False),
    ("OR", {"rest": False, 17: None}, None),
    ("OR", {"rest": False, 0: None, 4998: True}, True),
    ("XOR", {}, False),
    ("XOR", {4999: False}, True),
    ("XOR", {3000: None}, None),
]


@pytest.mark.parametrize("op, placed, expected", LOGICAL_CHAINS)
@pytest.mark.parametrize("form", ["literals", "list items"])
def test_long_logical_chains_are_three_valued(db, op, placed, expected, form):
    items = logical_items(5000, placed)
    assert three_valued(op, items) is expected
    if form == "literals":
        spelled = {True: "true", False: "false", None: "null"}
        query = "RETURN " + f" {op} ".join(spelled[i] for i in items) + " AS r"
    else:
        query = "WITH $v AS v RETURN " + f" {op} ".join(f"v[{i}]" for i in range(5000)) + " AS r"
    assert on_small_stack(lambda: values(db, query, {"v": items})) == [[expected]]


def test_a_long_chain_is_named_like_a_short_one(db):
    long_chain = " OR ".join(["false"] * 20 + ["null"])
    short = db.execute("RETURN false OR null").to_list()
    assert db.execute(f"RETURN {long_chain}").to_list() == short == [{"expr": None}]
    assert db.execute(f"RETURN {long_chain} AS r").to_list() == [{"r": None}]


@pytest.mark.parametrize("chain, expected", [
    ("+".join(["1"] * 1000), 1000),
    ("-".join(["x"] * 1000), -998),
    (" + ".join(["'a'"] * 1000), "a" * 1000),
    (" * ".join(["x"] * 500) + " < 2 < 3", True),
])
def test_chains_within_the_bound_run_on_a_small_stack(db, chain, expected):
    query = f"WITH 1 AS x RETURN {chain} AS r"
    assert on_small_stack(lambda: values(db, query)) == [[expected]]


@pytest.mark.parametrize("query", [
    "RETURN " + " + ".join(["1"] * 5000),
    "WITH 'a' AS x RETURN " + " + ".join(["x"] * 5000),
    "WITH [1] AS x RETURN x" + " + 1 + [2]" * 3000,
    "WITH 1 AS x RETURN " + " < ".join(["x"] * 3000),
    "WITH {a: 1} AS m RETURN m" + ".a" * 3000,
    "WITH 1 AS x RETURN x" + " IS NULL" * 3000,
])
def test_longer_chains_of_other_operators_are_refused_as_too_long(db, query):
    with pytest.raises(RuntimeError, match=TOO_LONG):
        on_small_stack(lambda: db.execute(query))


def test_real_nesting_keeps_its_message(db):
    with pytest.raises(RuntimeError, match="Query nested too deeply"):
        db.execute("RETURN " + "(" * 300 + "1" + ")" * 300)


@pytest.mark.parametrize("parts", [20, 100000])
def test_long_unions_keep_order_and_drop_duplicates(db, parts):
    union_all = " UNION ALL ".join(f"RETURN {i} AS x" for i in range(parts))
    union = " UNION ".join(f"RETURN {i % 7} AS x" for i in range(parts))
    got = on_small_stack(lambda: (values(db, union_all), values(db, union)))
    assert got == ([[i] for i in range(parts)], [[i] for i in range(7)])


def test_unions_still_check_their_parts(db):
    with pytest.raises(RuntimeError, match="Invalid combination of UNION and UNION ALL"):
        db.execute(" UNION ".join(["RETURN 1 AS x"] * 10) + " UNION ALL RETURN 1 AS x")
    with pytest.raises(RuntimeError, match="same column names"):
        db.execute(" UNION ".join(["RETURN 1 AS x"] * 10) + " UNION RETURN 1 AS y")
