"""Type errors found while a query runs point at the expression that raised them, with the
same caret rendering as errors found before it runs."""

import re

import pytest

import korvane


@pytest.fixture
def graph(db):
    db.execute("CREATE (:P {name: 'x'})-[:R]->(:P {name: 'y'})")
    return db


def pointed_at(text):
    """(line, column, underlined text) of a rendered query error."""
    line, column = map(int, re.search(r"--> query:(\d+):(\d+)", text).groups())
    source, carets = text.splitlines()[-2:]
    start = carets.index("^")
    end = carets.rindex("^") + 1
    return line, column, source[start:end]


# query, parameters, (line, column, underlined text)
POSITIONS = [
    ("RETURN $p - 1", {"p": "a"}, (1, 11, "-")),
    ("MATCH (n:P) RETURN n.name - 1", None, (1, 27, "-")),
    ("MATCH (n:P)\nRETURN n.name * 2", None, (2, 15, "*")),
    ("RETURN toInteger([1])", None, (1, 8, "toInteger")),
    ("RETURN [1, 2][$i]", {"i": "a"}, (1, 14, "[")),
    ("MATCH (n:P) WHERE n.name RETURN n", None, (1, 19, "n.name")),
    ("MATCH (n:P) WITH n.name AS x WHERE x RETURN x", None, (1, 36, "x")),
    ("MATCH (n:P) WHERE n.name > 1 OR NOT n.name RETURN n", None, (1, 33, "NOT")),
    ("MATCH (n:P) SET n.x = [{a: 1}]", None, (1, 23, "[")),
    ("MATCH (n:P) SET n += 1", None, (1, 22, "1")),
    ("CREATE (:A {x: [{a: 1}]})", None, (1, 16, "[")),
    ("MATCH (n:P {name: 'x'}) CREATE (n)-[:T {x: {a: 1}}]->(:B)", None, (1, 44, "{")),
    ("MERGE (:A {x: $m})", {"m": {"a": 1}}, (1, 15, "$m")),
    ("UNWIND [1] AS x DELETE x", None, (1, 24, "x")),
    # walking from a value that is no node
    ("UNWIND [1] AS x MATCH (x)-->() RETURN x", None, (1, 23, "(x)")),
    ("UNWIND [1] AS x MATCH (x)-->() RETURN count(*)", None, (1, 23, "(x)")),
    ("MATCH (a:P)-->(b) UNWIND [b, 2] AS x\nMATCH (x)-[*1..2]->(c) RETURN c", None,
     (2, 7, "(x)")),
    ("UNWIND ['a'] AS x MATCH p = shortestPath((x)-[*]->(b)) RETURN p", None, (1, 42, "(x)")),
    ("MATCH (n:P) RETURN sum(n.name)", None, (1, 20, "sum")),
    ("MATCH (n:P) RETURN n.name AS m, count(*) AS c ORDER BY m / 2", None, (1, 58, "/")),
    ("RETURN [x IN [1, 'a'] | x * 2]", None, (1, 27, "*")),
    ("RETURN reduce(s = 0, x IN ['a'] | s - x)", None, (1, 37, "-")),
    ("PROFILE RETURN abs($p)", {"p": "a"}, (1, 16, "abs")),
    # computed once while planning
    ("RETURN 1 SKIP toInteger([1])", None, (1, 15, "toInteger")),
]


@pytest.mark.parametrize("query, params, position", POSITIONS)
def test_a_runtime_type_error_points_at_its_expression(graph, query, params, position):
    with pytest.raises(korvane.QueryError, match="Type mismatch") as info:
        graph.execute(query, params)
    text = str(info.value)
    assert text.startswith("execution error: Type mismatch")
    assert pointed_at(text) == position


def test_a_runtime_error_renders_like_a_compile_time_one(graph):
    with pytest.raises(korvane.QueryError) as compiled:
        graph.execute("RETURN nosuch(1)")
    with pytest.raises(korvane.QueryError) as ran:
        graph.execute("RETURN toUpper(1)")
    shape = [re.sub(r"\S", "x", line[:4]) for line in str(compiled.value).splitlines()[1:]]
    assert [re.sub(r"\S", "x", line[:4]) for line in str(ran.value).splitlines()[1:]] == shape


def test_a_failed_statement_in_a_transaction_keeps_its_position(graph):
    tx = graph.begin_transaction()
    with pytest.raises(korvane.QueryError) as info:
        tx.execute("MATCH (n:P) RETURN n.name - 1")
    tx.rollback()
    assert pointed_at(str(info.value)) == (1, 27, "-")
