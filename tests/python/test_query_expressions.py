"""Expression semantics from Python: three-valued logic, value comparison across kinds,
arithmetic errors, string and list operators, precedence."""

import math

import pytest


def value(db, expression, params=None):
    return db.execute(f"RETURN {expression} AS v", params).to_list()[0]["v"]


EXPRESSIONS = [
    # precedence and chained comparisons
    ("NOT 1 > 2", True),
    ("1 < 2 < 3", True),
    ("3 > 2 > 2", False),
    ("2 + 3 * 4", 14),
    ("-2 ^ 2", 4.0),
    ("2 ^ 3 ^ 2", 64.0),
    ("true OR false AND false", True),
    ("true XOR true OR true", True),
    # three-valued logic
    ("null = null", None),
    ("null <> 1", None),
    ("NOT null", None),
    ("true OR null", True),
    ("false OR null", None),
    ("false AND null", False),
    ("true AND null", None),
    ("null XOR true", None),
    ("null IS NULL", True),
    ("1 IS NOT NULL", True),
    # comparison by value
    ("1 = 1.0", True),
    ("[1, 2] = [1, 2]", True),
    ("[1, null] = [1, 2]", None),
    ("[1, 2] < [1, 3]", True),
    ("'a' < 'b'", True),
    ("'10' < 9", None),
    ("2 IN [1, 2]", True),
    ("3 IN [1, null]", None),
    ("3 IN []", False),
    # strings and lists
    ("'a' + 'b'", "ab"),
    ("'n' + 1", "n1"),
    ("[1] + [2]", [1, 2]),
    ("[1] + 2", [1, 2]),
    ("'abc' STARTS WITH 'ab'", True),
    ("'abc' ENDS WITH 'bc'", True),
    ("'abc' CONTAINS 'd'", False),
    ("'abc' =~ 'a.c'", True),
    ("'xabc' =~ 'a.c'", False),
    ("null STARTS WITH 'a'", None),
    # maps, indexing, slicing
    ("{a: 1, b: [1, {c: null}]}", {"a": 1, "b": [1, {"c": None}]}),
    ("{k: {j: 5}}.k.j", 5),
    ("{k: 2}['k']", 2),
    ("{k: 2}.missing", None),
    ("[1, 2, 3][0]", 1),
    ("[1, 2, 3][-1]", 3),
    ("[1, 2, 3][5]", None),
    ("[1, 2, 3, 4][1..3]", [2, 3]),
    ("[1, 2, 3][..-1]", [1, 2]),
    ("[1, 2, 3][1..]", [2, 3]),
    ("[1, 2][null..]", None),
    ("null[0]", None),
    # comprehensions and quantifiers
    ("[x IN [1, 2, 3] WHERE x > 1 | x * 10]", [20, 30]),
    ("[x IN [1, 2] | x + 1]", [2, 3]),
    ("[x IN [[1, 2], [3]] | [y IN x | y * 2]]", [[2, 4], [6]]),
    ("[x IN null | x]", None),
    ("all(x IN [1, 2] WHERE x > 0)", True),
    ("all(x IN [1, null] WHERE x > 0)", None),
    ("all(x IN [0, null] WHERE x > 0)", False),
    ("any(x IN [1, 2] WHERE x > 1)", True),
    ("any(x IN [] WHERE true)", False),
    ("none(x IN [1, 2] WHERE x > 5)", True),
    ("single(x IN [1, 2] WHERE x = 1)", True),
    ("single(x IN [1, 1] WHERE x = 1)", False),
    # CASE
    ("CASE WHEN false THEN 1 END", None),
    ("CASE WHEN 1 > 2 THEN 'a' WHEN 2 > 1 THEN 'b' ELSE 'c' END", "b"),
    ("CASE 2 WHEN 1 THEN 'one' WHEN 2.0 THEN 'two' END", "two"),
    ("CASE null WHEN null THEN 'n' ELSE 'other' END", "other"),
    # numbers
    ("7 / 2", 3),
    ("-7 % 3", -1),
    ("7.0 / 2", 3.5),
    ("0x10 + 0o10", 24),
    ("1e3", 1000.0),
    ("-9223372036854775808", -9223372036854775808),
]


@pytest.mark.parametrize("expression, expected", EXPRESSIONS)
def test_expressions(db, expression, expected):
    assert value(db, expression) == expected


def test_float_division_by_zero_is_infinite(db):
    assert value(db, "1.0 / 0") == math.inf


@pytest.mark.parametrize("expression, message", [
    ("9223372036854775807 + 1", "Integer overflow"),
    ("-9223372036854775807 - 2", "Integer overflow"),
    ("1 / 0", "Division by zero"),
    ("1 % 0", "Division by zero"),
    ("'a' - 1", "Type mismatch"),
    ("1 AND true", "Type mismatch"),
    ("NOT 1", "Type mismatch"),
    ("1 IN 2", "Type mismatch"),
])
def test_expression_errors(db, expression, message):
    with pytest.raises(RuntimeError, match=message):
        value(db, expression)


@pytest.fixture
def people(db):
    db.execute("CREATE (:P {name: 'a', age: 20, b: 1}), (:P {name: 'b', age: 40}), "
               "(:P {name: 'c', x: 1.0}), (:P {name: 'd', x: 1})")
    return db


@pytest.mark.parametrize("query, expected", [
    ("MATCH (n:P) WHERE NOT n.age > 30 RETURN n.name AS v ORDER BY v", ["a"]),
    ("MATCH (n:P) WHERE n.age = 20 OR n.b = 2 RETURN n.name AS v ORDER BY v", ["a"]),
    ("MATCH (n:P) WHERE n.age = 40 OR n.b = 1 RETURN n.name AS v ORDER BY v", ["a", "b"]),
    ("MATCH (n:P) WHERE n.x = 1.0 RETURN n.name AS v ORDER BY v", ["c", "d"]),
    ("MATCH (n:P) WHERE n.x IS NOT NULL RETURN DISTINCT n.x AS v", [1.0]),
    ("MATCH (n:P) RETURN n.age AS v ORDER BY v", [20, 40, None, None]),
    ("MATCH (n:P) RETURN n.age AS v ORDER BY v DESC", [None, None, 40, 20]),
    ("UNWIND [2, 'a', null, [1], 1.5, true] AS x RETURN x AS v ORDER BY v",
     [[1], "a", True, 1.5, 2, None]),
    ("UNWIND [[1, 2], [1, 2], [2]] AS x RETURN x AS v, count(*) AS c ORDER BY v", None),
])
def test_expressions_over_rows(people, query, expected):
    got = [r["v"] for r in people.execute(query).to_list()]
    if expected is not None:
        assert got == expected
    else:
        assert got == [[1, 2], [2]]


def test_case_evaluates_only_the_branch_taken(people):
    got = people.execute("MATCH (n:P) WHERE n.age IS NOT NULL OR n.name = 'c' "
                         "RETURN n.name AS n, CASE WHEN n.age = 20 THEN 0 "
                         "ELSE 40 / (n.age - 20) END AS r ORDER BY n").to_list()
    with pytest.raises(RuntimeError, match="Division by zero"):
        people.execute("MATCH (n:P {name: 'a'}) RETURN 40 / (n.age - 20) AS r")
    assert [r["r"] for r in got] == [0, 2, None]


def test_comprehensions_read_the_row(people):
    got = people.execute("MATCH (n:P) WHERE n.age IS NOT NULL "
                         "RETURN n.name AS n, [x IN [10, 30, 50] WHERE x > n.age] AS l "
                         "ORDER BY n").to_list()
    assert [r["l"] for r in got] == [[30, 50], [50]]
    assert people.execute("UNWIND [[1, 2], [3]] AS l RETURN count(*) AS c").to_list() == [{"c": 2}]


def test_properties_of_values(db):
    rows = db.execute("UNWIND [{a: 1}, {a: 2}, null] AS m RETURN m.a AS a").to_list()
    assert [r["a"] for r in rows] == [1, 2, None]
    with pytest.raises(RuntimeError, match="Type mismatch"):
        db.execute("UNWIND [1] AS m RETURN m.a AS a")


def test_non_boolean_where_is_a_type_error(people):
    with pytest.raises(RuntimeError, match="Type mismatch"):
        people.execute("MATCH (n:P) WHERE n.age RETURN n")
