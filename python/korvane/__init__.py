"""Korvane Python module."""

from ._korvane import (
    Algorithms,
    Edge,
    KorvaneDB,
    NetworkXAdapter,
    Node,
    OmbrixAdapter,
    QueryResult,
    Value,
    __version__,
)

__all__ = [
    "KorvaneDB", "Node", "Edge", "QueryResult",
    "Value", "Algorithms", "NetworkXAdapter", "OmbrixAdapter", "__version__",
]
