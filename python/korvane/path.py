"""Path: a walk through the graph, as its node ids and edge ids in order."""

from __future__ import annotations

from typing import Iterator, Optional, Sequence


class Path:
    """A path of a query result: node ids and edge ids in order; len() is the number of edges."""

    __slots__ = ("_node_ids", "_edge_ids", "_nodes", "_edges")

    def __init__(self, node_ids: Sequence[int], edge_ids: Sequence[int],
                 nodes: Optional[Sequence[object]] = None,
                 edges: Optional[Sequence[object]] = None) -> None:
        self._node_ids = tuple(node_ids)
        self._edge_ids = tuple(edge_ids)
        if len(self._node_ids) != len(self._edge_ids) + 1:
            raise ValueError("A path has one node more than it has edges")
        self._nodes = tuple(nodes) if nodes is not None else None
        self._edges = tuple(edges) if edges is not None else None

    @property
    def node_ids(self) -> tuple[int, ...]:
        return self._node_ids

    @property
    def edge_ids(self) -> tuple[int, ...]:
        return self._edge_ids

    @property
    def start(self) -> int:
        return self._node_ids[0]

    @property
    def end(self) -> int:
        return self._node_ids[-1]

    def nodes(self) -> tuple[object, ...]:
        """The Node objects of the path, in order, as the query's snapshot saw them."""
        if self._nodes is None:
            raise ValueError("This path carries no node objects; use node_ids")
        return self._nodes

    def edges(self) -> tuple[object, ...]:
        """The Edge objects of the path, in order, as the query's snapshot saw them."""
        if self._edges is None:
            raise ValueError("This path carries no edge objects; use edge_ids")
        return self._edges

    def __len__(self) -> int:
        return len(self._edge_ids)

    def __iter__(self) -> Iterator[int]:
        return iter(self._edge_ids)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Path):
            return NotImplemented
        return self._node_ids == other._node_ids and self._edge_ids == other._edge_ids

    def __hash__(self) -> int:
        return hash((self._node_ids, self._edge_ids))

    def __repr__(self) -> str:
        parts = [f"({self._node_ids[0]})"]
        for edge, node in zip(self._edge_ids, self._node_ids[1:]):
            parts.append(f"-[{edge}]-({node})")
        return f"Path({''.join(parts)})"
