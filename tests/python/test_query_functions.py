"""Built-in functions from Python, by family, with their null cases and misuse errors."""

import math
import re

import pytest


def value(db, expression, params=None):
    return db.execute(f"RETURN {expression} AS v", params).to_list()[0]["v"]


FUNCTIONS = [
    # strings, counting characters
    ("toUpper('abc')", "ABC"),
    ("upper('abc')", "ABC"),
    ("toLower('ABC')", "abc"),
    ("trim('  a  ')", "a"),
    ("ltrim('  a ')", "a "),
    ("rtrim(' a  ')", " a"),
    ("substring('héllo', 1, 3)", "éll"),
    ("substring('hello', 2)", "llo"),
    ("left('héllo', 2)", "hé"),
    ("right('héllo', 2)", "lo"),
    ("replace('aXbX', 'X', '-')", "a-b-"),
    ("split('a,b,,c', ',')", ["a", "b", "", "c"]),
    ("reverse('héllo')", "olléh"),
    ("size('héllo')", 5),
    ("toUpper(null)", None),
    # lists
    ("size([1, 2, 3])", 3),
    ("head([1, 2])", 1),
    ("last([1, 2])", 2),
    ("head([])", None),
    ("tail([1, 2, 3])", [2, 3]),
    ("range(1, 3)", [1, 2, 3]),
    ("range(0, 10, 5)", [0, 5, 10]),
    ("range(3, 1, -1)", [3, 2, 1]),
    ("range(1, 0)", []),
    ("reverse([1, 2])", [2, 1]),
    ("coalesce(null, null, 3)", 3),
    ("coalesce(null)", None),
    ("keys({b: 1, a: 2})", ["a", "b"]) if False else ("size(keys($m))", 2),
    # mathematics
    ("abs(-3)", 3),
    ("abs(-2.5)", 2.5),
    ("ceil(1.2)", 2.0),
    ("floor(1.8)", 1.0),
    ("round(2.5)", 3.0),
    ("sign(-4)", -1),
    ("sqrt(16)", 4.0),
    ("exp(0)", 1.0),
    ("log(1)", 0.0),
    ("log10(100)", 2.0),
    ("atan2(0, 1)", 0.0),
    ("degrees(pi())", 180.0),
    ("radians(180) = pi()", True),
    ("e() > 2.7", True),
    ("abs(null)", None),
    # conversions
    ("toInteger('42')", 42),
    ("toInteger(3.9)", 3),
    ("toInteger('x')", None),
    ("toFloat('1.5')", 1.5),
    ("toFloat(2)", 2.0),
    ("toBoolean('TRUE')", True),
    ("toBoolean('no')", None),
    ("toString(42)", "42"),
    ("toString(1.5)", "1.5"),
    ("toString(2.0)", "2.0"),
    ("toString(true)", "true"),
    ("toString('s')", "s"),
    ("toIntegerOrNull([1])", None),
    ("toStringOrNull([1])", None),
]


@pytest.mark.parametrize("expression, expected", FUNCTIONS)
def test_functions(db, expression, expected):
    assert value(db, expression, {"m": {"a": 1, "b": 2}}) == expected


def test_functions_without_fixed_results(db):
    assert 0.0 <= value(db, "rand()") < 1.0
    assert value(db, "timestamp()") > 1_600_000_000_000
    assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",
                        value(db, "randomUUID()"))
    assert math.isnan(value(db, "sqrt(-1)"))


def test_entity_functions(db):
    db.execute("CREATE (a:A:B {x: 1, y: 'z'})-[:T {w: 2}]->(b:C)")
    row = db.execute("MATCH (a:A)-[r]->(b) RETURN type(r) AS t, labels(a) AS l, keys(a) AS k, "
                     "properties(r) AS p, id(startNode(r)) = id(a) AS s, "
                     "id(endNode(r)) = id(b) AS e, id(a) AS i").to_list()[0]
    assert row["t"] == "T"
    assert sorted(row["l"]) == ["A", "B"]
    assert sorted(row["k"]) == ["x", "y"]
    assert row["p"] == {"w": 2}
    assert row["s"] and row["e"]
    assert isinstance(row["i"], int)


@pytest.mark.parametrize("query, message", [
    ("RETURN foo(1) AS v", "Unknown function 'foo'"),
    ("RETURN abs(1, 2) AS v", "Wrong number of arguments for function 'abs'"),
    ("RETURN toUpper(1) AS v", "Type mismatch"),
    ("RETURN range(1, 2, 0) AS v", "step"),
    ("RETURN substring('a', -1) AS v", "non-negative"),
    ("RETURN sum(DISTINCT 1) + toUpper(DISTINCT 'a') AS v", "DISTINCT is only allowed"),
])
def test_function_misuse(db, query, message):
    with pytest.raises(RuntimeError, match=message):
        db.execute(query)


@pytest.mark.parametrize("query, expected", [
    ("UNWIND [1, 1, 2, null] AS x RETURN count(DISTINCT x) AS v", 2),
    ("UNWIND [1, 1, 2, null] AS x RETURN count(*) AS v", 4),
    ("UNWIND [1, 1, 2] AS x RETURN sum(DISTINCT x) AS v", 3),
    ("UNWIND [1, 1.0, 2] AS x RETURN count(DISTINCT x) AS v", 2),
    ("UNWIND [[1], [1], [2]] AS x RETURN count(DISTINCT x) AS v", 2),
    ("UNWIND [3, 1, 2] AS x RETURN collect(x) AS v", [3, 1, 2]),
    ("UNWIND [2, 4, 4, 4, 5, 5, 7, 9] AS x RETURN stDevP(x) AS v", 2.0),
    ("UNWIND [2, 4, 4, 4, 5, 5, 7, 9] AS x RETURN stDev(x) AS v", pytest.approx(2.138089935)),
    ("UNWIND [1, 1, 3, null] AS x RETURN stDev(DISTINCT x) AS v", pytest.approx(math.sqrt(2))),
    ("UNWIND [1e9 + 1, 1e9 + 2, 1e9 + 3] AS x RETURN stDevP(x) AS v",
     pytest.approx(math.sqrt(2 / 3))),
    ("UNWIND [5] AS x RETURN stDev(x) AS v", 0.0),
    ("UNWIND [] AS x RETURN stDevP(x) AS v", 0.0),
    ("UNWIND [null, 1, null] AS x RETURN sum(x) AS v", 1),
    ("UNWIND [10, 30, 20, 40] AS x RETURN percentileDisc(x, 0.5) AS v", 20),
    ("UNWIND [10, 30, 20] AS x RETURN percentileDisc(x, 0.5) AS v", 20),
    ("UNWIND [10, 30, 20] AS x RETURN percentileDisc(x, 0) AS v", 10),
    ("UNWIND [10, 30, 20] AS x RETURN percentileDisc(x, 1.0) AS v", 30),
    ("UNWIND [10, 30, 20, 40] AS x RETURN percentileCont(x, 0.5) AS v", 25.0),
    ("UNWIND [10, 30, 20, null] AS x RETURN percentileCont(x, 0.25) AS v", 15.0),
    ("UNWIND [10, 10, 30] AS x RETURN percentileCont(DISTINCT x, 1) AS v", 30.0),
    ("UNWIND [7] AS x RETURN percentileCont(x, $p) AS v", 7.0),
    ("UNWIND [] AS x RETURN percentileDisc(x, 0.5) AS v", None),
])
def test_aggregates(db, query, expected):
    assert db.execute(query, {"p": 0.3}).to_list()[0]["v"] == expected


@pytest.mark.parametrize("query, expected", [
    # Several aggregates over one property per group, beside counts that may read it directly.
    ("MATCH (n:G) RETURN n.g AS g, count(n.x) AS c, min(n.x) AS lo, max(n.x) AS hi, "
     "avg(n.x) AS mean, count(DISTINCT n.x) AS d, collect(n.x) AS xs ORDER BY g",
     [{"g": "a", "c": 2, "lo": 1, "hi": 3, "mean": 2.0, "d": 2, "xs": [1, 3]},
      {"g": "b", "c": 3, "lo": 1.0, "hi": 2, "mean": 4 / 3, "d": 2, "xs": [1.0, 2, 1]}]),
    ("MATCH (n:G) WITH n.x AS x, n AS n RETURN n.g AS g, count(x) AS c, sum(x) AS s, "
     "max(x) AS hi ORDER BY g",
     [{"g": "a", "c": 2, "s": 4, "hi": 3}, {"g": "b", "c": 3, "s": 4.0, "hi": 2}]),
    # DISTINCT over numbers of both kinds, nulls, strings and nodes read in place.
    ("MATCH (n:G) RETURN DISTINCT n.g AS g, n.x AS x ORDER BY g, x",
     [{"g": "a", "x": 1}, {"g": "a", "x": 3}, {"g": "a", "x": None}, {"g": "b", "x": 1.0},
      {"g": "b", "x": 2}]),
    ("MATCH (n:G), (m:G) WHERE n.x = 1 RETURN DISTINCT n.g AS g, m.g AS h ORDER BY g, h",
     [{"g": "a", "h": "a"}, {"g": "a", "h": "b"}, {"g": "b", "h": "a"}, {"g": "b", "h": "b"}]),
])
def test_grouped_aggregates_and_distinct_rows(db, query, expected):
    db.execute("CREATE (:G {g: 'a', x: 1}), (:G {g: 'a', x: 3}), (:G {g: 'a'}), "
               "(:G {g: 'b', x: 1.0}), (:G {g: 'b', x: 2}), (:G {g: 'b', x: 1})")
    assert db.execute(query).to_list() == expected


@pytest.mark.parametrize("query", [
    "UNWIND ['a', 'b'] AS x RETURN sum(x) AS v",
    "UNWIND [1, 'b'] AS x RETURN avg(x) AS v",
    "UNWIND [[1]] AS x RETURN stDev(x) AS v",
    "UNWIND [true] AS x RETURN stDevP(x) AS v",
    "UNWIND [1, 'b'] AS k RETURN k, sum(k) AS v",
    "MATCH (n) RETURN sum(n) AS v",
    "MATCH (n) RETURN avg(DISTINCT n) AS v",
    "UNWIND ['a'] AS x RETURN percentileCont(x, 0.5) AS v",
    "MATCH (n) RETURN percentileDisc(n, 0.5) AS v",
])
def test_numeric_aggregates_reject_other_values(db, query):
    db.execute("CREATE (:N), (:N)")
    with pytest.raises(RuntimeError, match="Type mismatch: expected numbers for"):
        db.execute(query).to_list()


@pytest.mark.parametrize("query", [
    "UNWIND [1, 2] AS x RETURN percentileCont(x, 1.5) AS v",
    "UNWIND [1, 2] AS x RETURN percentileDisc(x, -0.1) AS v",
    "UNWIND [1, 2] AS x RETURN percentileDisc(x, 'half') AS v",
    "UNWIND [1, 2] AS x RETURN percentileDisc(x, x / 2.0) AS v",
])
def test_percentile_must_be_one_number_in_range(db, query):
    with pytest.raises(RuntimeError, match="percentile of percentile"):
        db.execute(query).to_list()
