"""Bulk import of nodes and edges from pandas DataFrames, Arrow tables or record batches,
and CSV or Parquet files.

The tables are read with pyarrow and handed to the extension column by column through the
Arrow C data interface; the extension checks and converts them without the interpreter lock,
then commits everything as one logged unit: the call imports all of it or nothing.
"""

from __future__ import annotations

import os
import sys
from collections.abc import Iterable, Mapping, Sequence
from dataclasses import dataclass
from typing import Any, Union

from . import _korvane
from ._export import require

# Rows converted per step; the progress bar advances by this much.
DEFAULT_BATCH_SIZE = 65_536

PropertyColumns = Union[Sequence[str], Mapping[str, str], None]


@dataclass(frozen=True)
class NodeTable:
    """Nodes to import: one row per node.

    Args:
        data: a pandas DataFrame, a pyarrow Table or RecordBatch, or the path of a CSV or
            Parquet file.
        id: the column holding each node's id (integers or strings, unique, never null) by
            which edges of the same import name their endpoints; None when no edge refers to
            these nodes. The id is not stored unless it is also listed in `properties`.
        labels: labels every node of the table gets.
        label_column: a column of further labels per row, several separated by ':'
            ("Person:Employee"); a null adds none.
        properties: the columns stored as properties: a list of column names (stored under
            the same names), a dict {column: property name}, or None for every column other
            than `id` and `label_column`. A null (or NaN from pandas) leaves the property out.
    """

    data: Any
    id: str | None = "id"
    labels: Sequence[str] = ()
    label_column: str | None = None
    properties: PropertyColumns = None


@dataclass(frozen=True)
class EdgeTable:
    """Edges to import: one row per edge.

    Args:
        data: as for NodeTable.
        source: the column holding each edge's source node: an id of the import's node
            tables, or, when the import has no node tables, the id of an existing node.
        target: likewise for the target node.
        type: the type of every edge of the table; give this or `type_column`.
        type_column: a column holding each edge's type (never null).
        properties: as for NodeTable; None means every column other than `source`, `target`
            and `type_column`.
    """

    data: Any
    source: str = "source"
    target: str = "target"
    type: str | None = None
    type_column: str | None = None
    properties: PropertyColumns = None


@dataclass(frozen=True)
class ImportResult:
    """What an import created. Nodes got consecutive ids from `first_node_id` in the order of
    their rows (tables in the order given), edges likewise from `first_edge_id`."""

    nodes: int
    edges: int
    first_node_id: int
    first_edge_id: int


def _as_table(data: Any, pa: Any) -> Any:
    if isinstance(data, pa.Table):
        return data
    if isinstance(data, pa.RecordBatch):
        return pa.Table.from_batches([data])
    if isinstance(data, (str, os.PathLike)):
        path = os.fspath(data)
        lower = path.lower()
        if lower.endswith(".csv"):
            csv = require("pyarrow.csv", "Importing CSV files")
            # An empty field is a missing value, as pandas reads it.
            options = csv.ConvertOptions(strings_can_be_null=True)
            return csv.read_csv(path, convert_options=options)
        if lower.endswith((".parquet", ".pq")):
            return require("pyarrow.parquet", "Importing Parquet files").read_table(path)
        raise ValueError(f"Cannot tell the format of '{path}': use a .csv or .parquet file")
    if type(data).__module__.startswith("pandas") and hasattr(data, "columns"):
        return _pandas_table(data, pa)
    return pa.table(data)


def _pandas_table(frame: Any, pa: Any) -> Any:
    """The DataFrame as an Arrow table, column by column from its numpy arrays: numbers and
    booleans are wrapped without copying, object columns are read in one pass, NaN becomes
    null. Columns numpy cannot hold (extension, categorical, timezone-aware) and frames whose
    column names are not distinct strings go through pandas' own conversion."""
    names = list(frame.columns)
    if not all(isinstance(n, str) for n in names) or len(set(names)) != len(names):
        return pa.Table.from_pandas(frame, preserve_index=False)
    return pa.table({name: _pandas_column(frame[name], pa) for name in names})


def _pandas_column(series: Any, pa: Any) -> Any:
    import numpy as np

    dtype = series.dtype
    if not isinstance(dtype, np.dtype) or dtype.kind not in "iubfO":
        return pa.Array.from_pandas(series)
    if not dtype.isnative:
        # Arrow takes numbers in the machine's byte order only.
        series = series.astype(dtype.newbyteorder("="))
    if dtype.kind == "O":
        # Given the Series, Arrow infers the type with pandas' fast inference.
        return pa.array(series, from_pandas=True)
    values = np.ascontiguousarray(series.to_numpy(copy=False))
    if dtype.kind == "f" and np.isnan(values).any():
        return pa.array(values, from_pandas=True)
    return pa.array(values)


def _storable(table: Any, name: str, what: str, pa: Any) -> Any:
    """The column, cast where Arrow offers a lossless storable form, or a clear error."""
    types = pa.types
    column = table.column(name)
    kind = column.type
    if types.is_dictionary(kind):
        column, kind = column.cast(kind.value_type), kind.value_type
    if types.is_string_view(kind) if hasattr(types, "is_string_view") else False:
        column, kind = column.cast(pa.large_string()), pa.large_string()
    if types.is_binary_view(kind) if hasattr(types, "is_binary_view") else False:
        column, kind = column.cast(pa.large_binary()), pa.large_binary()
    if types.is_float16(kind):
        column, kind = column.cast(pa.float32()), pa.float32()
    storable = (types.is_integer(kind) or types.is_floating(kind) or types.is_boolean(kind)
                or types.is_string(kind) or types.is_large_string(kind) or types.is_binary(kind)
                or types.is_large_binary(kind) or types.is_timestamp(kind) or types.is_date(kind)
                or types.is_null(kind))
    if not storable:
        raise ValueError(f"{what}: column '{name}' has type {kind}, which cannot be stored; "
                         "cast it to a number, string, bytes or timestamp column first")
    return column


def _property_columns(spec: PropertyColumns, table: Any, used: set[str]) -> list[tuple[str, str]]:
    """(property key, column name) pairs."""
    if spec is None:
        return [(name, name) for name in table.column_names if name not in used]
    if isinstance(spec, Mapping):
        return [(key, column) for column, key in spec.items()]
    if isinstance(spec, str):
        raise TypeError("properties must be a list of column names or a dict, not a str")
    return [(name, name) for name in spec]


class _Prepared:
    """One table read, its columns checked and made storable."""

    def __init__(self, what: str, table: Any, columns: dict[str, str | None],
                 properties: PropertyColumns, pa: Any, labels: Sequence[str] = (),
                 edge_type: str | None = None):
        self.what = what
        self.labels = list(labels)
        self.edge_type = edge_type
        names = table.column_names
        wanted = [c for c in columns.values() if c is not None]
        props = _property_columns(properties, table, set(wanted))
        for name in wanted + [column for _, column in props]:
            if name not in names:
                raise ValueError(f"{what} has no column '{name}' (columns: {', '.join(names)})")
        fields = {}
        for name in dict.fromkeys(wanted + [column for _, column in props]):
            fields[name] = _storable(table, name, what, pa)
        self.table = pa.table(fields) if fields else table.select([])
        self.rows = table.num_rows
        self.columns = columns
        self.properties = props

    def batches(self, size: int) -> Iterable[tuple[int, Any]]:
        """(first row, batch); a table without columns to read is one empty batch."""
        if self.table.num_columns == 0:
            if self.rows:
                yield 0, self.table
            return
        row = 0
        for batch in self.table.to_batches(max_chunksize=size):
            yield row, batch
            row += batch.num_rows


def _column(batch: Any, name: str) -> tuple[str, Any, Any]:
    schema, array = batch.column(name).__arrow_c_array__()
    return name, schema, array


def _optional_column(batch: Any, name: str | None) -> tuple[str, Any, Any] | None:
    return None if name is None else _column(batch, name)


def _props(batch: Any, prepared: _Prepared) -> list[tuple[str, tuple[str, Any, Any]]]:
    return [(key, _column(batch, column)) for key, column in prepared.properties]


def _tables(given: Any, kind: type) -> list[Any]:
    if given is None:
        return []
    if isinstance(given, (list, tuple)):
        return [t if isinstance(t, kind) else kind(t) for t in given]
    return [given if isinstance(given, kind) else kind(given)]


def _progress_bar(total: int, enabled: bool) -> Any:
    if not enabled or not sys.stderr.isatty():
        return None
    try:
        from tqdm import tqdm  # type: ignore[import-untyped]
    except ImportError:
        return None
    return tqdm(total=total, unit="rows", desc="korvane import")


def import_graph(self: Any, nodes: Any = None, edges: Any = None, *, progress: bool = False,
                 batch_size: int = DEFAULT_BATCH_SIZE) -> ImportResult:
    """Import nodes and edges in bulk, as one atomic, logged unit.

    `nodes` is a NodeTable or a list of them, `edges` an EdgeTable or a list of them; plain
    data (a DataFrame, an Arrow table or record batch, a CSV or Parquet path) stands for a
    table with the default column names ("id"; "source", "target", and then `type` or
    `type_column` must be given through an EdgeTable). Edges name their endpoints by the ids of
    the import's node tables, or, when there are none, by the ids of existing nodes.

    Bad input (a missing column, a null or duplicate id, an edge to an unknown node, a value
    that cannot be stored) raises ValueError naming the row and the column, and nothing is
    imported. With `progress`, a tqdm progress bar is shown when tqdm is installed and stderr
    is a terminal. Requires pyarrow (pandas for DataFrames).

    Example:
        db.import_graph(
            nodes=korvane.NodeTable(people_df, id="id", labels=["Person"]),
            edges=korvane.EdgeTable(knows_df, source="src", target="dst", type="KNOWS"))
    """
    pa = require("pyarrow", "Bulk import")
    if batch_size < 1:
        raise ValueError("batch_size must be at least 1")
    prepared = []
    for i, table in enumerate(_tables(nodes, NodeTable)):
        columns = {"id": table.id, "labels": table.label_column}
        prepared.append(_Prepared(f"Node table {i}", _as_table(table.data, pa), columns,
                                  table.properties, pa, labels=table.labels))
    edge_tables = _tables(edges, EdgeTable)
    for i, table in enumerate(edge_tables):
        if (table.type is None) == (table.type_column is None):
            raise ValueError(f"Edge table {i}: give exactly one of type and type_column")
        columns = {"source": table.source, "target": table.target, "type": table.type_column}
        prepared.append(_Prepared(f"Edge table {i}", _as_table(table.data, pa), columns,
                                  table.properties, pa, edge_type=table.type))
    stage = _korvane._BulkImport(self)
    node_items = [p for p in prepared if "source" not in p.columns]
    edge_items = [p for p in prepared if "source" in p.columns]
    stage.expect(sum(p.rows for p in node_items), sum(p.rows * len(p.properties) for p in node_items),
                 sum(p.rows for p in edge_items), sum(p.rows * len(p.properties) for p in edge_items))
    bar = _progress_bar(sum(p.rows for p in prepared), progress)
    try:
        for item in prepared:
            for row, batch in item.batches(batch_size):
                columns = item.columns
                if "source" in columns:
                    stage.add_edges(_column(batch, str(columns["source"])),
                                    _column(batch, str(columns["target"])), item.edge_type,
                                    _optional_column(batch, columns["type"]),
                                    _props(batch, item), row)
                else:
                    stage.add_nodes(_optional_column(batch, columns["id"]), item.labels,
                                    _optional_column(batch, columns["labels"]),
                                    _props(batch, item), row, batch.num_rows)
                if bar is not None:
                    bar.update(batch.num_rows)
        done = stage.commit()
    finally:
        if bar is not None:
            bar.close()
    return ImportResult(nodes=done["nodes"], edges=done["edges"],
                        first_node_id=done["first_node_id"], first_edge_id=done["first_edge_id"])


def install() -> None:
    import_graph.__qualname__ = "KorvaneDB.import_graph"
    setattr(_korvane.KorvaneDB, "import_graph", import_graph)
