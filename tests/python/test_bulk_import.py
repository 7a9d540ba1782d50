"""Bulk import from DataFrames, Arrow tables and batches, CSV and Parquet files: what lands in
the graph, and bad input that is refused whole."""

import datetime

import pandas as pd
import pyarrow as pa
import pyarrow.csv as pa_csv
import pyarrow.parquet as pq
import pytest

import korvane
from korvane import EdgeTable, NodeTable

PEOPLE = pd.DataFrame({
    "id": [10, 20, 30],
    "name": ["Ann", "Bob", None],
    "age": [31, 42, 27],
    "kind": ["Admin", None, "Admin:Owner"],
})
KNOWS = pd.DataFrame({"src": [10, 20, 30], "dst": [20, 30, 10], "since": [2001.5, None, 2010.0]})


def graph_of(db):
    nodes = {n["name"] if "name" in n else None: n for n in db.execute("MATCH (n) RETURN n").nodes()}
    edges = db.execute("MATCH ()-[e]->() RETURN e").edges()
    return nodes, edges


def as_arrow(frame):
    return pa.Table.from_pandas(frame, preserve_index=False)


def write_csv(frame, path):
    pa_csv.write_csv(as_arrow(frame), path)
    return str(path)


def write_parquet(frame, path):
    pq.write_table(as_arrow(frame), path)
    return path


SOURCES = {
    "dataframe": lambda frame, path: frame,
    "arrow_table": lambda frame, path: as_arrow(frame),
    "record_batch": lambda frame, path: as_arrow(frame).to_batches()[0],
    "csv": lambda frame, path: write_csv(frame, path.with_suffix(".csv")),
    "parquet": lambda frame, path: write_parquet(frame, path.with_suffix(".parquet")),
}


@pytest.mark.parametrize("source", SOURCES)
def test_nodes_and_edges_land_with_labels_types_and_properties(db, tmp_path, source):
    people = SOURCES[source](PEOPLE, tmp_path / "people")
    knows = SOURCES[source](KNOWS, tmp_path / "knows")
    result = db.import_graph(
        nodes=NodeTable(people, id="id", labels=["Person"], label_column="kind"),
        edges=EdgeTable(knows, source="src", target="dst", type="KNOWS"))
    assert (result.nodes, result.edges) == (3, 3)
    ann = db.get_node(result.first_node_id)
    assert ann.labels == ["Person", "Admin"]
    assert ann.properties() == {"name": "Ann", "age": 31}
    third = db.get_node(result.first_node_id + 2)
    assert sorted(third.labels) == ["Admin", "Owner", "Person"]
    assert "name" not in third  # a null leaves the property out
    first = db.get_edge(result.first_edge_id)
    assert (first.edge_type, first.source_id, first.target_id) == ("KNOWS", 0, 1)
    assert first["since"] == 2001.5
    assert "since" not in db.get_edge(result.first_edge_id + 1)
    assert db.execute("MATCH (a:Person)-[:KNOWS]->(b) WHERE a.name = 'Ann' RETURN b.name").scalar() == "Bob"


def test_column_mapping_string_ids_and_type_columns(db):
    nodes = pa.table({"key": ["a", "b"], "full name": ["Ann", "Bob"], "skip": [1, 2]})
    edges = pa.table({"from": ["a", "b"], "to": ["b", "b"], "rel": ["LIKES", "IS"], "w": [1, 2]})
    result = db.import_graph(
        nodes=NodeTable(nodes, id="key", properties={"full name": "name"}),
        edges=EdgeTable(edges, source="from", target="to", type_column="rel", properties=["w"]))
    assert db.get_node(result.first_node_id).properties() == {"name": "Ann"}
    loop = db.get_edge(result.first_edge_id + 1)
    assert (loop.edge_type, loop.source_id, loop.target_id, loop["w"]) == ("IS", 1, 1, 2)


def test_edges_alone_connect_existing_nodes(db):
    a, b = db.create_node(["A"]), db.create_node(["B"])
    result = db.import_graph(edges=EdgeTable(pd.DataFrame({"source": [a.id], "target": [b.id]}),
                                             type="LINK"))
    assert db.get_edge(result.first_edge_id).source_id == a.id


def test_nodes_without_columns_to_read_are_still_created(db):
    result = db.import_graph(NodeTable(pd.DataFrame({"x": [1, 2, 3]}), id=None, labels=["L"],
                                       properties=[]))
    assert result.nodes == 3
    assert db.get_node(result.first_node_id + 2).properties() == {}


def test_value_kinds_are_stored_as_engine_values(db):
    stamp = datetime.datetime(2024, 5, 1, 12, 30, 15, 250)
    table = pa.table({
        "id": pa.array([1], pa.uint8()),
        "flag": [True], "f32": pa.array([0.5], pa.float32()), "blob": [b"\x00\x01"],
        "ts": pa.array([stamp], pa.timestamp("ns")), "day": pa.array([datetime.date(2024, 5, 1)]),
        "cat": pa.array(["x"]).dictionary_encode(), "nothing": pa.array([None]),
    })
    result = db.import_graph(nodes=NodeTable(table))
    node = db.get_node(result.first_node_id)
    assert node.properties() == {"flag": True, "f32": 0.5, "blob": b"\x00\x01", "ts": stamp,
                                 "day": datetime.datetime(2024, 5, 1), "cat": "x"}


def test_a_large_import_is_durable_and_logged(tmp_path):
    n = 5000
    nodes = pd.DataFrame({"id": range(n), "v": range(n)})
    edges = pd.DataFrame({"source": range(n), "target": [(i + 1) % n for i in range(n)]})
    with korvane.KorvaneDB(tmp_path / "db") as db:
        db.import_graph(NodeTable(nodes, labels=["N"]), EdgeTable(edges, type="NEXT"),
                        batch_size=999)
    with korvane.KorvaneDB(tmp_path / "db") as db:
        assert (db.node_count, db.edge_count) == (n, n)
        assert db.execute("MATCH (a:N)-[:NEXT]->(b) WHERE a.v = 4999 RETURN b.v").scalar() == 0
        assert db.stats().label_count == 1


BAD_INPUT = [
    # (nodes, edges, message)
    (NodeTable(pd.DataFrame({"ident": [1]})), None, "Node table 0 has no column 'id'"),
    (NodeTable(pd.DataFrame({"id": pd.array([1, None], dtype="Int64")})), None,
     "Row 1, column 'id': the id is null"),
    (NodeTable(pd.DataFrame({"id": [1, 2, 1]})), None, "Row 2, column 'id': duplicate id"),
    (NodeTable(pd.DataFrame({"id": [1.5]})), None, "ids must be integers or strings"),
    (NodeTable(pd.DataFrame({"id": [1, 2]})),
     EdgeTable(pd.DataFrame({"source": [1, 1], "target": [2, 9]}), type="E"),
     "Row 1, column 'target': 9 is not the id of a node in the import"),
    (None, EdgeTable(pd.DataFrame({"source": [0], "target": [77]}), type="E"),
     "Row 0, column 'target': node 77 does not exist"),
    (NodeTable(pa.table({"id": [1], "tags": [[1, 2]]})), None,
     "Node table 0: column 'tags' has type list<item: int64>, which cannot be stored"),
    (NodeTable(pa.table({"id": pa.array([2**64 - 1], pa.uint64())})), None,
     "Row 0, column 'id': 18446744073709551615 is outside the signed 64-bit range"),
    (None, EdgeTable(pd.DataFrame({"source": [0], "target": [0]})),
     "Edge table 0: give exactly one of type and type_column"),
    (None, EdgeTable(pd.DataFrame({"source": [0], "target": [0], "t": [None]}), type_column="t"),
     "Row 0, column 't': the edge type is null"),
]


@pytest.mark.parametrize("nodes, edges, message", BAD_INPUT)
def test_bad_input_names_row_and_column_and_changes_nothing(db, nodes, edges, message):
    db.create_node(["Existing"])
    before = (db.node_count, db.edge_count, db.stats().label_count, db.stats().property_count)
    with pytest.raises(ValueError) as info:
        db.import_graph(nodes, edges, batch_size=1)
    assert message in str(info.value)
    assert (db.node_count, db.edge_count, db.stats().label_count,
            db.stats().property_count) == before


def test_an_import_into_a_closed_database_is_refused(db):
    db.close()
    with pytest.raises(korvane.DatabaseClosedError):
        db.import_graph(NodeTable(pd.DataFrame({"id": [1]})))


def test_progress_bar_stays_off_when_not_a_terminal(db, capsys):
    db.import_graph(NodeTable(pd.DataFrame({"id": range(10)})), progress=True, batch_size=3)
    assert capsys.readouterr().err == ""
    assert db.node_count == 10


def test_an_import_into_a_read_only_database_is_refused(tmp_path):
    with korvane.KorvaneDB(tmp_path / "db") as db:
        db.create_node(["A"])
    with korvane.KorvaneDB.open(tmp_path / "db", read_only=True) as db:
        with pytest.raises(korvane.Error):
            db.import_graph(NodeTable(pd.DataFrame({"id": [1, 2]})))
        assert db.node_count == 1


def _grid_frame():
    import numpy as np
    # Columns of a frame built from one 2-D array are strided views into it.
    grid = pd.DataFrame(np.arange(12, dtype=np.int64).reshape(4, 3), columns=["a", "b", "c"])
    return grid[["b"]]


DATAFRAME_COLUMNS = {
    # name: a column of four rows
    "int64": pd.Series([1, -2, 3, 2**62], dtype="int64"),
    "int32": pd.Series([1, 2, 3, 4], dtype="int32"),
    "uint8": pd.Series([0, 1, 2, 255], dtype="uint8"),
    "float_nan": pd.Series([0.5, float("nan"), -1.0, 1e300]),
    "float32": pd.Series([0.5, 1.5, 2.5, 3.5], dtype="float32"),
    "bool": pd.Series([True, False, True, True]),
    "text": pd.Series(["a", None, "ccc", ""], dtype=object),
    "text_nan": pd.Series(["a", float("nan"), "é", "d"], dtype=object),
    "bytes": pd.Series([b"x", b"", None, b"\x00"], dtype=object),
    "ints_object": pd.Series([1, None, 3, 4], dtype=object),
    "nullable_int": pd.array([1, None, 3, 4], dtype="Int64"),
    "string_dtype": pd.array(["a", None, "c", "d"], dtype="string"),
    "categorical": pd.Categorical(["x", "y", None, "x"]),
    "datetime": pd.to_datetime(["2024-01-01 00:00", None, "2024-01-03 12:00", "1970-01-01 00:00"]),
    "big_endian": pd.Series([1.0, 2.0, float("nan"), 4.0], dtype=">f8"),
}


@pytest.mark.parametrize("kind", DATAFRAME_COLUMNS)
def test_dataframe_columns_land_as_pandas_own_conversion_gives_them(kind):
    frame = pd.DataFrame({"value": DATAFRAME_COLUMNS[kind]})
    # Arrow converts numbers in the machine's byte order only.
    native = frame.astype("float64") if kind == "big_endian" else frame
    stored = []
    for data in (frame, pa.Table.from_pandas(native, preserve_index=False)):
        with korvane.KorvaneDB() as db:
            db.import_graph(nodes=NodeTable(data, id=None))
            stored.append([db.get_node(i).properties() for i in range(len(frame))])
    assert stored[0] == stored[1]
    assert sum(1 for p in stored[0] if "value" in p) == frame["value"].notna().sum()


def test_dataframes_of_strided_columns_and_non_text_names_import():
    with korvane.KorvaneDB() as db:
        db.import_graph(nodes=NodeTable(_grid_frame(), id=None))
        assert [db.get_node(i).properties() for i in range(4)] == [{"b": v} for v in (1, 4, 7, 10)]
        db.import_graph(nodes=NodeTable(pd.DataFrame({7: [1, 2]}), id=None))
        assert db.get_node(4).properties() == {"7": 1}
