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


def test_non_boolean_where_is_a_type_error(people):
    with pytest.raises(RuntimeError, match="Type mismatch"):
        people.execute("MATCH (n:P) WHERE n.age RETURN n")
