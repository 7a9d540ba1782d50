"""Results out to pandas, pyarrow and NetworkX; notebook and REPL display; equality."""

import datetime
import math
import sys

import pandas as pd
import pyarrow as pa
import pytest

import korvane
from korvane import Value


@pytest.fixture
def people(db):
    ann = db.create_node(["Person"], {"name": "Ann", "age": 31, "score": 1.5, "ok": True})
    bob = db.create_node(["Person"], {"name": "Bob", "age": 42, "score": 2,
                                      "born": datetime.datetime(1982, 3, 4, 5, 6, 7)})
    db.create_node(["Person"], {"name": "Cy", "tags": ["x"], "blob": b"\x01"})
    db.create_edge(ann.id, bob.id, "KNOWS", {"since": 2001})
    return db


QUERY = ("MATCH (p:Person) RETURN p.name AS name, p.age AS age, p.score AS score, p.ok AS ok, "
         "p.born AS born, p.tags AS tags, p.blob AS blob ORDER BY name")


def test_to_arrow_types_each_column_by_its_values(people):
    table = people.execute(QUERY).to_arrow()
    assert table.schema.types == [pa.large_string(), pa.int64(), pa.float64(), pa.bool_(),
                                  pa.timestamp("us"), pa.list_(pa.string()), pa.large_binary()]
    assert table.column("name").to_pylist() == ["Ann", "Bob", "Cy"]
    assert table.column("age").to_pylist() == [31, 42, None]
    assert table.column("score").to_pylist() == [1.5, 2.0, None]
    assert table.column("born").to_pylist()[1] == datetime.datetime(1982, 3, 4, 5, 6, 7)
    assert table.column("tags").to_pylist() == [None, None, ["x"]]


def test_to_arrow_refuses_a_column_that_mixes_kinds(db):
    db.create_node(["T"], {"v": 1})
    db.create_node(["T"], {"v": "one"})
    result = db.execute("MATCH (n:T) RETURN n.v AS v")
    with pytest.raises(ValueError, match="Column 'v' mixes value kinds"):
        result.to_arrow()
    assert sorted(result.to_df()["v"].tolist(), key=str) == [1, "one"]


def test_to_df_matches_to_list(people):
    result = people.execute(QUERY)
    frame = result.to_df()
    assert list(frame.columns) == result.columns
    assert len(frame) == len(result)
    assert frame["name"].tolist() == ["Ann", "Bob", "Cy"]
    assert frame["age"].tolist()[:2] == [31, 42] and pd.isna(frame["age"].tolist()[2])
    assert frame["tags"].tolist()[2] == ["x"]


def test_an_empty_result_exports_empty_frames(db):
    result = db.execute("MATCH (n:Nobody) RETURN n.x AS x")
    assert result.to_df().shape == (0, 1)
    assert result.to_arrow().num_rows == 0


def test_to_networkx_builds_a_multidigraph_of_the_result(people):
    result = people.execute("MATCH (a)-[e:KNOWS]->(b) RETURN a, e, b")
    graph = result.to_networkx()
    assert graph.is_multigraph() and graph.is_directed()
    assert graph.nodes[0] == {"labels": ["Person"], "name": "Ann", "age": 31, "score": 1.5,
                              "ok": True}
    ((u, v, key, data),) = graph.edges(keys=True, data=True)
    assert (u, v, key, data) == (0, 1, 0, {"type": "KNOWS", "since": 2001})


@pytest.mark.parametrize("module, method", [("pandas", "to_df"), ("pyarrow", "to_arrow"),
                                            ("networkx", "to_networkx")])
def test_a_missing_optional_package_is_named(db, monkeypatch, module, method):
    monkeypatch.setitem(sys.modules, module, None)
    with pytest.raises(ImportError, match=f"needs the package '{module}'"):
        getattr(db.execute("MATCH (n) RETURN n"), method)()


def test_result_html_is_a_table_of_the_first_rows_with_the_count(db):
    for i in range(25):
        db.create_node(["N"], {"i": i, "s": "<b>"})
    result = db.execute("MATCH (n:N) RETURN n.i AS i, n.s AS s ORDER BY i")
    html = result._repr_html_()
    assert html.count("<tr>") == 21  # the header and 20 rows
    assert "&lt;b&gt;" in html and "<b>" not in html.replace("<b>Node", "")
    assert "20 of 25 rows" in html


class Printer:
    """The one method of IPython's pretty printer that the displays use."""

    def __init__(self):
        self.written = ""

    def text(self, text):
        self.written += text


def pretty(obj):
    printer = Printer()
    obj._repr_pretty_(printer, False)
    return printer.written


def test_pretty_display_of_a_result_is_a_text_table(db):
    db.create_node(["N"], {"i": 1})
    text = pretty(db.execute("MATCH (n:N) RETURN n.i AS i"))
    assert text.splitlines()[0].strip() == "i"
    assert text.splitlines()[-1] == "1 row"


def test_entity_and_stats_displays(db):
    node = db.create_node(["Person"], {"name": "<Ann>"})
    edge = db.create_edge(node.id, node.id, "SELF", {"w": 1})
    assert "&lt;Ann&gt;" in node._repr_html_() and ":Person" in node._repr_html_()
    assert "SELF" in edge._repr_html_()
    assert "<td>nodes</td><td>1</td>" in db.stats()._repr_html_()
    assert pretty(node) == repr(node) and "'name': '<Ann>'" in pretty(node)
    assert pretty(db.stats()) == repr(db.stats())


def test_nodes_edges_and_values_compare_by_value(db):
    node = db.create_node(["A"], {"x": 1})
    edge = db.create_edge(node.id, node.id, "E")
    assert db.get_node(node.id) == node and hash(db.get_node(node.id)) == hash(node)
    assert db.get_edge(edge.id) == edge
    db.set_node_property(node.id, "x", 2)
    assert db.get_node(node.id) != node
    assert len({db.get_node(node.id), db.get_node(node.id)}) == 1
    assert Value.integer(5) == Value.integer(5)
    assert Value.integer(1) != Value.float(1.0)
    assert Value.float(math.nan) == Value.float(math.nan)
    assert len({Value.string("a"), Value.string("a"), Value.null()}) == 2
