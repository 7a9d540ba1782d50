"""Korvane Python module."""

from ._korvane import (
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
    "KorvaneDB", "Node", "Edge", "QueryResult", "Value", "NetworkXAdapter", "OmbrixAdapter",
    "__version__",
]
