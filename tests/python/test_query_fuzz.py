"""Random queries over a small graph: every one returns rows or raises RuntimeError."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import korvane

VARIABLES = ["a", "b", "c"]
LABELS = ["", ":P", ":Q", ":P:Q", ":Missing"]
EDGES = ["-[]->", "<-[]-", "-[]-", "-[e:T]->", "-[:T:U]-", "-[e]->"]
EXPRESSIONS = [
    "{v}", "{v}.x", "{v}.s", "{v}.l", "id({v})", "labels({v})", "size({v}.s)",
    "toString({v}.x)", "{v}.x + 1", "{v}.x * {v}.x", "{v}.x / 0", "{v}.x % 0", "-{v}.x",
    "coalesce({v}.missing, 3)", "{v}.x > 1", "{v}.s = 'x'", "NOT {v}.x", "[{v}.x, 1]",
    "$p", "count({v})", "sum({v}.x)", "avg({v}.x)", "min({v}.s)", "max({v}.l)",
    "collect({v}.x)", "count()", "type(e)", "1 / 0", "'text' + 1", "null = null",
    "count(*)", "count(DISTINCT {v}.x)", "{v}.x IN [1, 2, null]", "{v}.s STARTS WITH 'x'",
    "{v}.s =~ 'x+'", "{v}.x IS NULL", "{v}.x > 1 XOR {v}.x < 3", "{v}.x ^ 2", "{v}.x <> 2",
    "{v}:P", "{{k: {v}.x}}", "{v}.l[0]", "{v}.l[-1..]", "CASE WHEN {v}.x > 2 THEN 1 ELSE 0 END",
    "[y IN {v}.l WHERE y IS NOT NULL | y]", "all(y IN {v}.l WHERE y = 1)", "toUpper({v}.s)",
    "range(0, {v}.x)", "keys({v})", "1 < {v}.x < 4", "{v}.`x`", "[{v}.x] + {v}.l",
]

variables = st.sampled_from(VARIABLES)


@st.composite
def expressions(draw):
    return draw(st.sampled_from(EXPRESSIONS)).format(v=draw(variables))


@st.composite
def queries(draw):
    a, b = draw(variables), draw(variables)
    pattern = f"({a}{draw(st.sampled_from(LABELS))})"
    if draw(st.booleans()):
        pattern += f"{draw(st.sampled_from(EDGES))}({b}{draw(st.sampled_from(LABELS))})"
    text = f"MATCH {pattern}"
    if draw(st.booleans()):
        text += f" WHERE {draw(expressions())}"
    if draw(st.booleans()):
        text += f" UNWIND {draw(st.sampled_from(['[1, 2]', '$p', 'null', a + '.l']))} AS u"
    if draw(st.booleans()):
        text += f" OPTIONAL MATCH ({a})-[]->(c)"
    if draw(st.booleans()):
        text += f" WITH {draw(expressions())} AS w, {a}"
    items = ", ".join(draw(st.lists(expressions(), min_size=1, max_size=3)))
    distinct = "DISTINCT " if draw(st.booleans()) else ""
    text += f" RETURN {distinct}{items}"
    if draw(st.booleans()):
        text += f" ORDER BY {draw(expressions())} DESC"
    if draw(st.booleans()):
        text += f" SKIP {draw(st.sampled_from(['0', '1', '$p', '-1']))}"
    if draw(st.booleans()):
        text += f" LIMIT {draw(st.sampled_from(['0', '2', '$p', '1 + 1']))}"
    if draw(st.booleans()):
        text += f" UNION{draw(st.sampled_from(['', ' ALL']))} {text}"
    return text


MUTATIONS = ["(", ")", "[", "]", "{", "}", ",", ".", "..", "|", "*", "-", "->", "<-", ":",
             "'", "`", "$", "WITH", "RETURN", "UNWIND", "CASE", "END", "IN", "AS", "/*"]


@settings(max_examples=300, deadline=None)
@given(queries(), st.lists(st.tuples(st.integers(0, 400), st.sampled_from(MUTATIONS)),
                           min_size=1, max_size=3))
def test_mutated_queries_answer_or_raise(graph, query, mutations):
    for position, text in mutations:
        position = min(position, len(query))
        query = query[:position] + " " + text + " " + query[position:]
    try:
        graph.execute(query, {"p": 1}).to_list()
    except RuntimeError:
        pass


@pytest.fixture(scope="module")
def graph():
    db = korvane.KorvaneDB()
    for i in range(6):
        db.create_node(["P"] if i % 2 else ["P", "Q"],
                       {"x": i if i != 3 else None, "s": "x" * i, "l": [i, "y"]})
    for i in range(10):
        db.create_edge(i % 6, (i * 5) % 6, "T" if i % 3 else "U", {"w": i})
    return db


@settings(max_examples=400, deadline=None)
@given(queries(), st.sampled_from([None, {}, {"p": 2}, {"p": "s"}, {"p": [1]}, {"p": -3}]))
def test_random_queries_answer_or_raise(graph, query, params):
    try:
        result = graph.execute(query, params)
    except RuntimeError:
        return
    result.to_list()
    result.nodes()
    result.edges()
