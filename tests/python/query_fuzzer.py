"""Grammar-based query fuzzer: random and mutated queries with random parameters.

Cases are numbered and generated from (family, seed, number) alone, so a child process and its
parent build the same case. Batches run in a child process: a crash or a hang kills only the
child, and the parent names the case that was running, with a reproducer. The outcome a case
must have: the call returns rows, or raises a Python exception.

    python tests/python/query_fuzzer.py --cases 20000        # many cases, every family
    python tests/python/query_fuzzer.py --show FAMILY SEED N # print one case
"""

import argparse
import datetime
import decimal
import fractions
import os
import queue
import random
import subprocess
import sys
import textwrap
import threading
import time
import uuid

# --- Words of the language -------------------------------------------------------------------

LABELS = ["P", "Q", "Person", "City", "Missing", "`odd label`", "`ü`", "End", "type", "MATCH"]
TYPES = ["T", "U", "KNOWS", "LIVES_IN", "`R R`", "NONE"]
KEYS = ["x", "s", "l", "name", "age", "missing", "w", "`k k`", "order", "type"]
FUNCTIONS_1 = [
    "id", "labels", "type", "properties", "keys", "startNode", "endNode", "size", "length",
    "head", "last", "tail", "reverse", "nodes", "relationships", "toInteger", "toFloat",
    "toBoolean", "toString", "toIntegerOrNull", "toFloatOrNull", "toBooleanOrNull",
    "toStringOrNull", "toUpper", "upper", "toLower", "lower", "trim", "ltrim", "rtrim", "abs",
    "ceil", "floor", "round", "sign", "sqrt", "exp", "log", "log10", "sin", "cos", "tan", "asin",
    "acos", "atan", "degrees", "radians", "coalesce", "nosuchfunction",
]
FUNCTIONS_2 = ["left", "right", "split", "atan2", "range", "coalesce", "substring", "round"]
FUNCTIONS_3 = ["substring", "replace", "range"]
FUNCTIONS_0 = ["e", "pi", "rand", "timestamp", "randomUUID"]
AGGREGATES = ["count", "sum", "avg", "min", "max", "collect", "stDev", "stDevP"]
BINARY = ["+", "-", "*", "/", "%", "^", "=", "<>", "<", "<=", ">", ">=", "AND", "OR", "XOR",
          "IN", "STARTS WITH", "ENDS WITH", "CONTAINS", "=~"]
ODD_TEXT = [
    "", "\x00", "a\x00b", "\u202e\u202d", "\ufeff", "\u200b", "e\u0301", "🌍" * 3, "世界",
    "\U0010ffff", "\x7f", "\\", "\\'", "'", '"', "`", "\n\r\t", "%s%n", "\u0000\u0001",
    "Ä" * 50, "\ud800", "x" * 1000,
]
INTEGERS = ["0", "1", "-1", "7", "9223372036854775807", "-9223372036854775808",
            "9223372036854775808", "0x7fffffffffffffff", "0xFF", "0o17", "00", "1e309",
            "1.5", ".5", "1e3", "-0.0", "123456789012345678901234567890"]

# --- Random Python values --------------------------------------------------------------------


class Weird:
    """An object of a class the engine has never seen."""

    def __repr__(self):
        return "Weird()"


def exotic_value(rng):
    """A value of a kind no database stores, or stores only in part."""
    return rng.choice([
        bytearray(b"ab"), memoryview(b"mv"), datetime.date(2024, 1, 1), datetime.time(12, 0),
        datetime.timedelta(days=-1), datetime.datetime.max, decimal.Decimal("1.5"),
        decimal.Decimal("NaN"), fractions.Fraction(1, 3), complex(1, 2), uuid.UUID(int=7),
        Weird(), object(), range(3), frozenset({1}), {1, 2}, Ellipsis, NotImplemented, type, len,
        {1: 2}, {None: [1]}, "\ud800",
    ])


def python_value(rng, depth=0):
    """A random value of any Python kind, mostly of the kinds the engine stores."""
    if rng.random() < 0.08:
        return exotic_value(rng)
    kinds = [
        lambda: None, lambda: rng.choice([True, False]),
        lambda: rng.choice([0, 1, -1, 2**63 - 1, -(2**63), 2**63, 2**64, -(2**100), 10**30]),
        lambda: rng.randint(-5, 5),
        lambda: rng.choice([0.0, -0.0, 1.5, float("inf"), float("-inf"), float("nan"),
                            5e-324, 1.7976931348623157e308]),
        lambda: rng.choice([s for s in ODD_TEXT if s != "\ud800"]),
        lambda: rng.choice(["a", "Ann", "x", "s"]),
        lambda: rng.choice([b"", b"\x00\xff"]),
        lambda: rng.choice([datetime.datetime(2024, 2, 29, 12, 30),
                            datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc)]),
    ]
    if depth < 3:
        kinds += [
            lambda: [python_value(rng, depth + 1) for _ in range(rng.randint(0, 4))],
            lambda: tuple(python_value(rng, depth + 1) for _ in range(rng.randint(0, 3))),
            lambda: {rng.choice(["a", "b", "k k", "", "\x00", "x"]): python_value(rng, depth + 1)
                     for _ in range(rng.randint(0, 3))},
        ]
    return rng.choice(kinds)()


def parameters(rng):
    roll = rng.random()
    if roll < 0.1:
        return None
    if roll < 0.15:
        return rng.choice([[], "p", 1, {1: 2}, {"p": 1, 2: 3}])  # not a dict, or bad keys
    names = ["p", "q", "list", "map", "n", "", "\x00", "ü"]
    params = {name: python_value(rng) for name in rng.sample(names, rng.randint(0, 4))}
    if rng.random() < 0.5:
        params["p"] = rng.choice([1, 2, -1, 0, "s", [1, 2, 3], {"x": 1}, None])
    return params

# --- Queries from the grammar ----------------------------------------------------------------


class Grammar:
    """Random sentences of the language; `budget` bounds the size of one sentence."""

    def __init__(self, rng):
        self.rng = rng
        self.budget = 20
        self.variables = ["n", "m"]

    def pick(self, options):
        return self.rng.choice(options)

    def chance(self, p):
        return self.rng.random() < p

    def spend(self):
        self.budget -= 1
        return self.budget > 0

    def name(self):
        if self.chance(0.05):
            return "`" + self.pick(ODD_TEXT).replace("`", "``") + "`"
        return self.pick(self.variables)

    def new_variable(self):
        variable = self.pick(["a", "b", "c", "r", "p", "x", "y", "z", "n", "m"])
        if variable not in self.variables:
            self.variables.append(variable)
        return variable

    def string(self):
        text = self.pick(ODD_TEXT + ["Ann", "x", "a.*", "(", "[a-", "\\d+"])
        quote = self.pick(["'", '"'])
        return quote + text.replace("\\", "\\\\").replace(quote, "\\" + quote) + quote

    def atom(self):
        options = [
            lambda: self.pick(INTEGERS), self.string, lambda: self.pick(["true", "false", "null"]),
            lambda: "$" + self.pick(["p", "q", "list", "map", "missing", "0", "`ü`"]),
            lambda: self.name(), lambda: f"{self.name()}.{self.pick(KEYS)}",
            lambda: "count(*)",
        ]
        return self.pick(options)()

    def expression(self, depth=0):
        if depth > 3 or not self.spend() or self.chance(0.45):
            return self.atom()
        e = lambda: self.expression(depth + 1)  # noqa: E731
        options = [
            lambda: f"{e()} {self.pick(BINARY)} {e()}",
            lambda: f"{self.pick(['NOT ', '-', '+'])}{e()}",
            lambda: f"({e()})",
            lambda: f"{e()} IS {self.pick(['', 'NOT '])}NULL",
            lambda: f"{self.name()}:{self.pick(LABELS)}",
            lambda: "[" + ", ".join(e() for _ in range(self.rng.randint(0, 4))) + "]",
            lambda: "{" + ", ".join(f"{self.pick(KEYS)}: {e()}"
                                    for _ in range(self.rng.randint(0, 3))) + "}",
            lambda: f"{e()}[{e()}]", lambda: f"{e()}[{e()}..{e()}]", lambda: f"{e()}[..{e()}]",
            lambda: f"{self.pick(FUNCTIONS_1)}({e()})",
            lambda: f"{self.pick(FUNCTIONS_2)}({e()}, {e()})",
            lambda: f"{self.pick(FUNCTIONS_3)}({e()}, {e()}, {e()})",
            lambda: f"{self.pick(FUNCTIONS_0)}()",
            lambda: f"{self.pick(AGGREGATES)}({self.pick(['', 'DISTINCT '])}{e()})",
            lambda: f"percentile{self.pick(['Cont', 'Disc'])}({e()}, {e()})",
            lambda: f"CASE {e()} WHEN {e()} THEN {e()} ELSE {e()} END",
            lambda: f"CASE WHEN {e()} THEN {e()} WHEN {e()} THEN {e()} END",
            lambda: f"[x IN {e()} WHERE {e()} | {e()}]", lambda: f"[x IN {e()} | x]",
            lambda: f"{self.pick(['all', 'any', 'none', 'single'])}(x IN {e()} WHERE {e()})",
            lambda: f"reduce(acc = {e()}, x IN {e()} | acc + x)",
            lambda: f"{self.name()}{{.name, .{self.pick(KEYS)}, k: {e()}}}",
            lambda: f"EXISTS {{ MATCH {self.pattern()} }}",
            lambda: self.pattern(bound_only=True),
            lambda: f"[{self.pattern()} | {e()}]",
            lambda: f"range({self.rng.randint(-3, 3)}, {self.rng.randint(-3, 30)})",
        ]
        return self.pick(options)()

    def properties(self):
        if not self.chance(0.3):
            return ""
        items = ", ".join(f"{self.pick(KEYS)}: {self.expression(4)}"
                          for _ in range(self.rng.randint(0, 3)))
        return self.pick([f" {{{items}}}", " $map", " $p"])

    def node(self):
        variable = self.new_variable() if self.chance(0.7) else ""
        labels = "".join(":" + self.pick(LABELS) for _ in range(self.rng.randint(0, 2)))
        return f"({variable}{labels}{self.properties()})"

    def edge(self):
        if self.chance(0.15):
            return self.pick(["-->", "<--", "--"])
        variable = self.new_variable() if self.chance(0.5) else ""
        types = ""
        if self.chance(0.7):
            types = ":" + self.pick(["|", ":"]).join(
                self.pick(TYPES) for _ in range(self.rng.randint(1, 2)))
        length = self.pick(["", "", "", "*", "*2", "*1..3", "*..2", "*2..", "*0..1", "*3..1"])
        body = f"[{variable}{types}{length}{self.properties()}]"
        return self.pick([f"-{body}->", f"<-{body}-", f"-{body}-"])

    def pattern(self, bound_only=False):
        text = self.node() if not bound_only else f"({self.pick(self.variables)})"
        for _ in range(self.rng.randint(0 if not bound_only else 1, 3)):
            text += self.edge() + self.node()
        if not bound_only and self.chance(0.15):
            text = f"{self.new_variable()} = " + text
            if self.chance(0.3):
                text = text.replace("= ", f"= {self.pick(['shortestPath', 'allShortestPaths'])}(")
                text += ")"
        return text

    def projection(self):
        if self.chance(0.1):
            return "*"
        items = []
        for _ in range(self.rng.randint(1, 3)):
            item = self.expression()
            if self.chance(0.6):
                item += f" AS {self.new_variable()}"
            items.append(item)
        text = ("DISTINCT " if self.chance(0.2) else "") + ", ".join(items)
        if self.chance(0.3):
            text += f" ORDER BY {self.expression()} {self.pick(['', 'ASC', 'DESC'])}"
        if self.chance(0.2):
            text += f" SKIP {self.pick(['0', '1', '$p', '-1', '1 + 1', 'x'])}"
        if self.chance(0.2):
            text += f" LIMIT {self.pick(['0', '2', '$p', '-5', '2.5', 'null'])}"
        return text

    def set_item(self):
        v = self.pick(self.variables)
        return self.pick([
            f"{v}.{self.pick(KEYS)} = {self.expression()}", f"{v} = {{x: 1}}",
            f"{v} += {{{self.pick(KEYS)}: {self.expression()}}}", f"{v}:{self.pick(LABELS)}",
            f"{v} = $map",
        ])

    def clause(self):
        v = lambda: self.pick(self.variables)  # noqa: E731
        options = [
            lambda: f"MATCH {self.pattern()}" + (f" WHERE {self.expression()}"
                                                 if self.chance(0.4) else ""),
            lambda: f"OPTIONAL MATCH {self.pattern()}",
            lambda: f"MATCH {self.pattern()}, {self.pattern()}",
            lambda: f"UNWIND {self.expression()} AS {self.new_variable()}",
            lambda: f"WITH {self.projection()}" + (f" WHERE {self.expression()}"
                                                   if self.chance(0.3) else ""),
            lambda: f"{self.pick(['CREATE', 'INSERT'])} {self.pattern()}",
            lambda: f"MERGE {self.pattern()}" + self.pick(
                ["", f" ON CREATE SET {self.set_item()}", f" ON MATCH SET {self.set_item()}"]),
            lambda: f"SET {self.set_item()}",
            lambda: f"REMOVE {v()}.{self.pick(KEYS)}", lambda: f"REMOVE {v()}:{self.pick(LABELS)}",
            lambda: f"{self.pick(['DELETE', 'DETACH DELETE'])} {v()}",
            lambda: f"FOREACH (x IN {self.expression()} | SET {v()}.x = x)",
            lambda: f"FOREACH (x IN {self.expression()} | CREATE ({{x: x}}))",
        ]
        return self.pick(options)()

    def query(self):
        clauses = [self.clause() for _ in range(self.rng.randint(0, 3))]
        if self.chance(0.6):
            clauses.insert(0, f"MATCH {self.pattern()}")
        if not clauses or self.chance(0.8):
            clauses.append(f"RETURN {self.projection()}")
        text = " ".join(clauses)
        if self.chance(0.05):
            text += f" UNION {self.pick(['', 'ALL '])}RETURN {self.expression()}"
        prefix = self.pick([""] * 12 + ["EXPLAIN ", "PROFILE ", "// c\n", "/* c */ "])
        return prefix + text + self.pick([""] * 8 + [";", " ;", "/*", "//"])

CORE_BINARY = ["+", "-", "*", "/", "%", "=", "<>", "<", "<=", ">", ">=", "AND", "OR"]


class CoreGrammar(Grammar):
    """The everyday core every version of the language parses, so that most cases get past the
    parser into planning and execution."""

    def expression(self, depth=0):
        if depth > 3 or not self.spend() or self.chance(0.45):
            return self.atom()
        e = lambda: self.expression(depth + 1)  # noqa: E731
        options = [
            lambda: f"{e()} {self.pick(CORE_BINARY)} {e()}",
            lambda: f"{self.pick(['NOT ', '-'])}{e()}", lambda: f"({e()})",
            lambda: "[" + ", ".join(e() for _ in range(self.rng.randint(0, 3))) + "]",
            lambda: f"{self.pick(['id', 'labels', 'size', 'toString', 'coalesce', 'type'])}({e()})",
            lambda: f"{self.pick(AGGREGATES[:6])}({self.pick(['', 'DISTINCT '])}{e()})",
        ]
        return self.pick(options)()

    def atom(self):
        return self.pick([
            lambda: self.pick(INTEGERS[:8] + ["1.5", "0.0"]), lambda: self.pick(["'x'", "''"]),
            lambda: self.pick(["true", "false", "null", "$p", "$q", "count(*)"]),
            lambda: self.pick(self.variables), lambda: f"{self.pick(self.variables)}."
                                                       f"{self.pick(['x', 's', 'l', 'w'])}",
        ])()

    def node(self):
        variable = self.new_variable() if self.chance(0.7) else ""
        labels = "".join(":" + self.pick(["P", "Q", "Person", "Missing"])
                         for _ in range(self.rng.randint(0, 2)))
        props = f" {{x: {self.atom()}}}" if self.chance(0.2) else ""
        return f"({variable}{labels}{props})"

    def edge(self):
        variable = self.new_variable() if self.chance(0.5) else ""
        label = ":" + self.pick(["T", "KNOWS", "U"]) if self.chance(0.6) else ""
        body = f"[{variable}{label}]"
        return self.pick([f"-{body}->", f"<-{body}-", f"-{body}-"])

    def pattern(self, bound_only=False, continued=False):
        text = "" if continued else self.node()
        for _ in range(self.rng.randint(1 if continued else 0, 2)):
            text += self.edge() + self.node()
        return text

    def query(self):
        self.variables = ["n"]
        text = f"MATCH (n){self.pattern(continued=True) if self.chance(0.5) else ''}"
        if self.chance(0.3):
            text += f", {self.pattern()}"
        if self.chance(0.5):
            text += f" WHERE {self.expression()}"
        if self.chance(0.2):
            text += f" OPTIONAL MATCH {self.pattern()}"
        if self.chance(0.2):
            text += f" WITH {self.projection()}"
        if self.chance(0.1):
            return self.pick([f"INSERT {self.pattern()}", f"{text} DELETE {self.variables[0]}"])
        return f"{text} RETURN {self.projection()}"


# --- Mutations and extremes ------------------------------------------------------------------

SNIPPETS = ["(", ")", "[", "]", "{", "}", "-", "->", "<-", ":", ",", ".", "..", "*", "|", "'",
            '"', "`", "$", "\x00", "MATCH", "RETURN", "WITH", "AS", "WHERE", "CASE", "END",
            "\\", "/*", "//", "0x", "1e", "🌍", "\ud800", " ", "\n", "NULL", "-9223372036854775808"]


def mutate(rng, text):
    for _ in range(rng.randint(1, 4)):
        if not text:
            text = rng.choice(SNIPPETS)
        i, j = sorted(rng.randrange(len(text) + 1) for _ in range(2))
        text = rng.choice([
            lambda: text[:i] + text[j:],  # delete a span
            lambda: text[:i] + text[i:j] * rng.randint(2, 5) + text[i:],  # repeat a span
            lambda: text[:i] + rng.choice(SNIPPETS) + text[i:],  # insert a token
            lambda: text[:i],  # truncate
            lambda: text[:i] + chr(rng.randrange(1, 0x3000)) + text[i + 1:],  # replace a char
        ])()
    return text


# Shapes of hostile queries by name: (size of long lists n, nesting depth d) -> query text.
EXTREME_SHAPES = {
    "parentheses": lambda n, d: "RETURN " + "(" * d + "1" + ")" * d,
    "lists": lambda n, d: "RETURN " + "[" * d + "1" + "]" * d,
    "maps": lambda n, d: "RETURN " + "{a: " * d + "1" + "}" * d,
    "unary minus": lambda n, d: "RETURN " + "-" * d + "1",
    "not": lambda n, d: "RETURN " + "NOT " * d + "true",
    "sum": lambda n, d: "RETURN " + " + ".join(["1"] * n),
    "or": lambda n, d: "RETURN " + " OR ".join(["false"] * n),
    # Chains as short as the text allows: a helper thread is not taken for length alone.
    "compact sum": lambda n, d: "RETURN " + "+".join(["1"] * n),
    "compact logic": lambda n, d: "WITH null AS x RETURN " + "AND".join(["x"] * n),
    "property chain": lambda n, d: "WITH {a: 1} AS m RETURN m" + ".a" * n,
    "compact lists": lambda n, d: "RETURN " + "[" * d + "]" * d,
    "xor with nulls": lambda n, d: "RETURN " + " XOR ".join(["true", "null"] * (n // 2 + 1)),
    "comparisons": lambda n, d: "RETURN 1 " + " < 2" * n,
    "list items": lambda n, d: "RETURN [" + ", ".join(str(i) for i in range(n)) + "]",
    "map entries": lambda n, d: "RETURN {" + ", ".join(f"k{i}: {i}" for i in range(n)) + "}",
    "columns": lambda n, d: "RETURN " + ", ".join(f"{i} AS c{i}" for i in range(n)),
    "labels": lambda n, d: "MATCH (n" + ":L" * n + ") RETURN n",
    "hops": lambda n, d: "MATCH (n)" + "-->()" * min(n, 1000) + " RETURN count(*)",
    # Planning a CREATE still costs more than linear time in its pattern count, so the largest
    # case is the 10,000 patterns a statement must accept.
    "insert patterns": lambda n, d: "INSERT " + ", ".join(f"(:P {{i: {i}}})"
                                                          for i in range(min(n, 10_000))),
    "with clauses": lambda n, d: "WITH 1 AS x " * min(n, 1000) + "RETURN x",
    "case": lambda n, d: "RETURN " + "CASE WHEN true THEN " * d + "1" + " END" * d,
    "comprehensions": lambda n, d: "RETURN " + "[x IN " * d + "[1]" + " | x]" * d,
    "calls": lambda n, d: "RETURN " + "size(" * d + "'a'" + ")" * d,
    "long string": lambda n, d: "RETURN '" + "x" * (n * 100) + "'",
    "long number": lambda n, d: "RETURN " + "1" * n,
    "subscripts": lambda n, d: "RETURN $p" + "[0]" * d,
    "unions": lambda n, d: "RETURN 1 " + "UNION RETURN 1 " * n,
    "match patterns": lambda n, d: "MATCH " + ", ".join(f"(n{i})" for i in range(min(n, 200)))
                                   + " RETURN 1 LIMIT 1",
    "comment openers": lambda n, d: "RETURN " + "/*" * n + "1",
    "backticks": lambda n, d: "`" * n,
    "nul bytes": lambda n, d: "\x00" * n,
}
# Shapes that crash today (name -> why), expected to fail until fixed; `make fuzz` still runs
# them. None is known now: every shape is a regression case.
KNOWN_CRASHES = {}
# Moderate shapes that crash today on a small thread stack.
KNOWN_SMALL_STACK_CRASHES = {}
LARGEST = (100_000, 30_000)
MODERATE = (1_000, 255)
# The stack of a thread Python starts with threading.stack_size(): any accepted query must run
# on it.
SMALL_STACK = 1 << 20


def self_containing(container):
    container.append(container) if isinstance(container, list) else container.update(me=container)
    return container


def deeply_nested(depth, wrap):
    value = 1
    for _ in range(depth):
        value = wrap(value)
    return value


# Python values a parameter may hold that no query text shows.
VALUE_SHAPES = {
    "self-containing list": lambda: self_containing([1]),
    "self-containing dict": lambda: self_containing({"a": 1}),
    "deep list": lambda: deeply_nested(LARGEST[1], lambda v: [v]),
    "deep dict": lambda: deeply_nested(LARGEST[1], lambda v: {"k": v}),
    "deep tuple": lambda: deeply_nested(LARGEST[1], lambda v: (v,)),
    "long list": lambda: list(range(LARGEST[0] * 10)),
}
# Values that crash today (name -> why); none is known now.
KNOWN_VALUE_CRASHES = {}


def extreme(rng, known_crashes=True):
    """Long lists and deep nesting: the sizes a hostile caller picks."""
    n = rng.choice([10, 100, 1000, 5000, 20000, LARGEST[0]])
    depth = rng.choice([10, 100, 200, 1000, LARGEST[1]])
    names = sorted(name for name in EXTREME_SHAPES if known_crashes or name not in KNOWN_CRASHES)
    return EXTREME_SHAPES[rng.choice(names)](n, depth)


def shape_case(name):
    """The largest query of one shape, as the regression case of that shape."""
    return EXTREME_SHAPES[name](*LARGEST), {"p": [[1]]}


# The families `make test` runs; "extreme-all" adds the shapes known to crash.
FAMILIES = ["core", "grammar", "mutated", "extreme"]
ALL_FAMILIES = FAMILIES + ["extreme-all"]


def make_case(family, seed, number):
    """(query, params) of one case; the same arguments always give the same case."""
    rng = random.Random(f"{family}/{seed}/{number}")
    if family == "core":
        query = CoreGrammar(rng).query()
    elif family == "grammar":
        query = Grammar(rng).query()
    elif family == "mutated":
        grammar = CoreGrammar(rng) if rng.random() < 0.5 else Grammar(rng)
        query = mutate(rng, grammar.query())
    elif family.startswith("shape:"):
        return shape_case(family[6:])
    elif family.startswith("thread:"):  # sizes well inside the parser's bounds
        return EXTREME_SHAPES[family[7:]](*MODERATE), {"p": [[1]]}
    elif family.startswith("value:"):
        return "RETURN $p AS p", {"p": VALUE_SHAPES[family[6:]]()}
    else:
        query = extreme(rng, known_crashes=family == "extreme-all")
    return query, parameters(rng)

# --- Running cases ---------------------------------------------------------------------------


def small_graph(korvane):
    db = korvane.KorvaneDB()
    for i in range(6):
        db.create_node(["P"] if i % 2 else ["P", "Q", "Person"],
                       {"x": i if i != 3 else None, "s": "x" * i, "l": [i, "y"], "name": f"n{i}"})
    for i in range(10):
        db.create_edge(i % 6, (i * 5) % 6, "T" if i % 3 else "KNOWS", {"w": i})
    return db


def run_case(db, query, params, number):
    """Runs one case; any Python exception is an acceptable answer."""
    try:
        if number % 7 == 0:
            tx = db.begin_transaction()
            try:
                result = tx.execute(query, params)
                result.to_list()
            finally:
                tx.rollback()
            return
        if number % 5 == 0 and isinstance(params, dict):  # the same values as properties
            node = db.create_node([query[:20]], params)
            db.set_node_property(node.id, query[:10], params.get("p"))
            node.properties()
        result = db.execute(query, params)
        result.to_list()
        result.nodes()
        result.edges()
    except Exception:  # noqa: BLE001 - an exception is an answer; a crash is the fault
        pass


def child_main(family, seed, start, count):
    import korvane

    db = small_graph(korvane)
    out = sys.stdout
    for number in range(start, start + count):
        query, params = make_case(family, seed, number)
        out.write(f"start {number}\n")
        out.flush()
        if family.startswith("thread:"):
            threading.stack_size(SMALL_STACK)
            worker = threading.Thread(target=run_case, args=(db, query, params, number))
            worker.start()
            worker.join()
        else:
            run_case(db, query, params, number)
        if db.node_count > 5000:  # keep the graph small: writes pile up across cases
            db.close()
            db = small_graph(korvane)
    out.write("done\n")
    out.flush()


def watch_child(command, timeout, preexec_fn=None):
    """Runs the child; returns (stdout, stderr, outcome), outcome None when it ended by itself.
    The deadline is per case: each line the child prints gives it `timeout` seconds more, so
    a batch of slow cases is not taken for a hang."""
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=preexec_fn)
    lines, errors = queue.Queue(), []

    def read_lines():
        for line in child.stdout:
            lines.put(line)
        lines.put(None)  # the child closed its output

    readers = [threading.Thread(target=read_lines),
               threading.Thread(target=lambda: errors.append(child.stderr.read()))]
    for reader in readers:
        reader.start()
    output, outcome = [], None
    while True:
        try:
            line = lines.get(timeout=timeout)
        except queue.Empty:
            child.kill()
            outcome = f"no answer within {timeout} s"
            break
        if line is None:
            break
        output.append(line)
    child.wait()
    for reader in readers:
        reader.join()
    if outcome is None and child.returncode != 0:
        outcome = f"exit status {child.returncode}"
    return "".join(output), "".join(errors), outcome


def run_batch(family, seed, start, count, timeout):
    """None when every case answered; otherwise (number of the failing case, report)."""
    command = [sys.executable, os.path.abspath(__file__), "--child", family, str(seed),
               str(start), str(count)]
    output, stderr, outcome = watch_child(command, timeout)
    if outcome is None and output.endswith("done\n"):
        return None
    outcome = outcome or "no end of batch"
    started = [line for line in output.splitlines() if line.startswith("start ")]
    number = int(started[-1].split()[1]) if started else start
    query, params = make_case(family, seed, number)
    shown = query if len(query) < 300 else query[:200] + f"... ({len(query)} characters)"
    return number, textwrap.dedent(f"""\
        case {family}/{seed}/{number}: {outcome}
          query:  {shown!r}
          params: {params!r}
          reproduce: python {__file__} --show {family} {seed} {number}
          stderr tail: {stderr[-800:]}""")


def fuzz(families, seed, cases, batch=250, timeout=120):
    """Runs `cases` cases per family in batches, each case within `timeout` seconds; returns
    the failure reports."""
    failures = []
    for family in families:
        start = 0
        while start < cases:
            count = min(batch, cases - start)
            failed = run_batch(family, seed, start, count, timeout)
            if failed is None:
                start += count
                continue
            failures.append(failed[1])
            start = failed[0] + 1  # go on after the failing case
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--child", nargs=4, metavar=("FAMILY", "SEED", "START", "COUNT"))
    parser.add_argument("--show", nargs=3, metavar=("FAMILY", "SEED", "NUMBER"))
    parser.add_argument("--cases", type=int, default=2000, help="cases per family")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    if args.child:
        family, seed, start, count = args.child
        child_main(family, int(seed), int(start), int(count))
        return 0
    if args.show:
        family, seed, number = args.show
        query, params = make_case(family, int(seed), int(number))
        print(f"query = {query!r}\nparams = {params!r}")
        return 0
    began = time.monotonic()
    failures = fuzz(ALL_FAMILIES, args.seed, args.cases)
    for report in failures:
        print(report)
    print(f"query fuzzer: seed {args.seed}, {args.cases * len(ALL_FAMILIES)} cases, "
          f"{len(failures)} failures, {time.monotonic() - began:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
