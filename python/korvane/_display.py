"""How results and graph records look in a REPL and a notebook, and how they compare.

Reprs show what an object holds; `_repr_html_` (Jupyter) and `_repr_pretty_` (IPython) show
query results as tables of their first rows with the row count.
"""

from __future__ import annotations

import html
from typing import Any

from . import _korvane

# Rows shown by the notebook and IPython displays of a result.
DISPLAY_ROWS = 20


def _quoted(items: list[str]) -> str:
    return "[" + ", ".join(f'"{item}"' for item in items) + "]"


def _node_repr(node: Any) -> str:
    return (f"Node(id={node.id}, labels={_quoted(node.labels)}, "
            f"properties={node.properties()!r})")


def _edge_repr(edge: Any) -> str:
    return (f"Edge(id={edge.id}, type='{edge.edge_type}', source={edge.source_id}, "
            f"target={edge.target_id}, properties={edge.properties()!r})")


def _node_key(node: Any) -> tuple[Any, ...]:
    return (node.id, node.labels, node.properties())


def _edge_key(edge: Any) -> tuple[Any, ...]:
    return (edge.id, edge.edge_type, edge.source_id, edge.target_id, edge.properties())


def _by_value(key: Any) -> tuple[Any, Any]:
    def __eq__(self: Any, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return bool(key(self) == key(other))

    def __hash__(self: Any) -> int:
        return hash((type(self).__name__, self.id))

    return __eq__, __hash__


def _value_key(value: Any) -> str:
    return str(value)


def _value_eq(self: Any, other: object) -> bool:
    if type(other) is not type(self):
        return NotImplemented
    # Value's text names its kind and shows its exact contents: Int64(1) differs from
    # Float64(1.0), and a NaN equals a NaN of the same text, as a stored value should.
    return str(self) == str(other)


def _value_hash(self: Any) -> int:
    return hash(str(self))


def _cell_html(value: Any) -> str:
    return html.escape(repr(value))


def _table_html(columns: list[str], rows: list[list[Any]], total: int) -> str:
    head = "".join(f"<th>{html.escape(c)}</th>" for c in columns)
    body = "".join(
        "<tr>" + "".join(f"<td>{_cell_html(v)}</td>" for v in row) + "</tr>" for row in rows
    )
    shown = f"{len(rows)} of {total} rows" if len(rows) < total else f"{total} rows"
    noun = "row" if total == 1 else "rows"
    caption = f"{total} {noun}" if len(rows) == total else shown
    return (f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>"
            f"<p>{caption}</p>")


def _first_rows(result: Any) -> list[list[Any]]:
    count = min(len(result), DISPLAY_ROWS)
    return [list(result[i].values()) for i in range(count)]


def _result_html(self: Any) -> str:
    return _table_html(self.columns, _first_rows(self), len(self))


def _result_text(self: Any) -> str:
    rows = _first_rows(self)
    cells = [list(self.columns)] + [[repr(v) for v in row] for row in rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(self.columns))]
    lines = [" | ".join(c.ljust(w) for c, w in zip(r, widths)) for r in cells]
    if lines:
        lines.insert(1, "-+-".join("-" * w for w in widths))
    noun = "row" if len(self) == 1 else "rows"
    more = f" ({len(rows)} shown)" if len(rows) < len(self) else ""
    lines.append(f"{len(self)} {noun}{more}")
    return "\n".join(lines)


def _properties_html(properties: dict[str, Any]) -> str:
    return "".join(
        f"<tr><td>{html.escape(k)}</td><td>{_cell_html(v)}</td></tr>"
        for k, v in sorted(properties.items())
    )


def _node_html(self: Any) -> str:
    labels = ":".join(html.escape(label) for label in self.labels)
    return (f"<b>Node {self.id}</b> <code>:{labels}</code>"
            f"<table>{_properties_html(self.properties())}</table>")


def _edge_html(self: Any) -> str:
    return (f"<b>Edge {self.id}</b> <code>({self.source_id})-[:{html.escape(self.edge_type)}]->"
            f"({self.target_id})</code><table>{_properties_html(self.properties())}</table>")


def _stats_html(self: Any) -> str:
    cells = [("nodes", self.node_count), ("edges", self.edge_count),
             ("labels", self.label_count), ("properties", self.property_count)]
    rows = "".join(f"<tr><td>{name}</td><td>{value}</td></tr>" for name, value in cells)
    return f"<table>{rows}</table>"


def _pretty_from(text: Any) -> Any:
    def _repr_pretty_(self: Any, printer: Any, cycle: bool) -> None:
        printer.text(text(self))

    return _repr_pretty_


def install() -> None:
    node_eq, node_hash = _by_value(_node_key)
    edge_eq, edge_hash = _by_value(_edge_key)
    patches: dict[type, dict[str, Any]] = {
        _korvane.Node: {"__repr__": _node_repr, "__eq__": node_eq, "__hash__": node_hash,
                        "_repr_html_": _node_html, "_repr_pretty_": _pretty_from(_node_repr)},
        _korvane.Edge: {"__repr__": _edge_repr, "__eq__": edge_eq, "__hash__": edge_hash,
                        "_repr_html_": _edge_html, "_repr_pretty_": _pretty_from(_edge_repr)},
        _korvane.Value: {"__eq__": _value_eq, "__hash__": _value_hash},
        _korvane.QueryResult: {"_repr_html_": _result_html,
                               "_repr_pretty_": _pretty_from(_result_text)},
        _korvane.DbStats: {"_repr_html_": _stats_html, "_repr_pretty_": _pretty_from(repr)},
    }
    for cls, members in patches.items():
        for name, member in members.items():
            member.__qualname__ = f"{cls.__name__}.{name}"
            setattr(cls, name, member)
