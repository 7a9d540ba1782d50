"""Korvane Python module."""

from ._korvane import (
    Edge,
    KorvaneDB,
    Node,
    QueryResult,
    Value,
    __version__,
)

__all__ = ["KorvaneDB", "Node", "Edge", "QueryResult", "Value", "__version__"]
