"""Query results out to pandas, pyarrow and NetworkX.

Columns whose values share one kind are built in the extension and handed to pyarrow through
the Arrow C data interface; pandas and pyarrow are imported only when asked for.
"""

from __future__ import annotations

import importlib
from typing import Any

from . import _korvane


def require(package: str, purpose: str) -> Any:
    """Imports an optional package, or raises an ImportError that names it."""
    try:
        return importlib.import_module(package)
    except ImportError as error:
        pip_name = {"pyarrow": "pyarrow", "pandas": "pandas", "networkx": "networkx"}.get(
            package.split(".")[0], package)
        raise ImportError(
            f"{purpose} needs the package '{pip_name}', which is not installed: "
            f"pip install {pip_name}") from error


def _column_values(result: Any, index: int) -> list[Any]:
    name = result.columns[index]
    return [row.get(name) if _unique(result.columns, name) else list(row.values())[index]
            for row in (result[i] for i in range(len(result)))]


def _unique(columns: list[str], name: str) -> bool:
    return columns.count(name) == 1


def _arrow_array(result: Any, index: int, pa: Any) -> Any:
    exported = result._arrow_column(index)
    if exported is not None:
        schema, array = exported
        return pa.Array._import_from_c_capsule(schema, array)
    values = _column_values(result, index)
    try:
        return pa.array(values)
    except (pa.ArrowInvalid, pa.ArrowTypeError) as error:
        raise ValueError(
            f"Column '{result.columns[index]}' mixes value kinds that no Arrow type holds "
            f"({error}); use to_df() or to_list() for it") from error


def to_arrow(self: Any) -> Any:
    """Convert to a pyarrow Table, one column per result column.

    Columns of one value kind become int64, double (integers and floats mixed), bool,
    large_string, large_binary or timestamp[us] (naive UTC) arrays built without Python
    objects; lists and maps become Arrow list and struct arrays. Requires pyarrow.
    """
    pa = require("pyarrow", "QueryResult.to_arrow()")
    arrays = [_arrow_array(self, i, pa) for i in range(len(self.columns))]
    return pa.Table.from_arrays(arrays, names=list(self.columns))


def to_df(self: Any) -> Any:
    """Convert to a pandas DataFrame, one column per result column.

    Columns of one value kind get their natural dtype (nullable where nulls occur); columns
    that mix kinds, lists and maps become object columns of the Python values. Requires pandas.
    """
    pd = require("pandas", "QueryResult.to_df()")
    names = list(self.columns)
    pa: Any
    try:
        pa = importlib.import_module("pyarrow")
    except ImportError:
        pa = None
    data = []
    for i in range(len(names)):
        exported = self._arrow_column(i) if pa is not None else None
        if pa is not None and exported is not None:
            schema, array = exported
            data.append(pa.Array._import_from_c_capsule(schema, array).to_pandas())
        else:
            data.append(pd.Series(_column_values(self, i), dtype=object))
    frame = pd.concat(data, axis=1, ignore_index=True) if data else pd.DataFrame(
        index=range(len(self)))
    frame.columns = names
    return frame


def to_networkx(self: Any) -> Any:
    """Convert the result's nodes and edges to a NetworkX MultiDiGraph.

    Nodes carry their labels (attribute "labels") and properties; edges are keyed by their id
    and carry their type (attribute "type") and properties. Requires networkx.
    """
    nx = require("networkx", "QueryResult.to_networkx()")
    graph = nx.MultiDiGraph()
    for node in self.nodes():
        graph.add_node(node.id, labels=node.labels, **node.properties())
    for edge in self.edges():
        graph.add_edge(edge.source_id, edge.target_id, key=edge.id, type=edge.edge_type,
                       **edge.properties())
    return graph


def install() -> None:
    for function in (to_arrow, to_df, to_networkx):
        function.__qualname__ = f"QueryResult.{function.__name__}"
        setattr(_korvane.QueryResult, function.__name__, function)
