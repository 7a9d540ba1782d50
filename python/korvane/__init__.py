"""Korvane Python module."""

from ._korvane import (
    Algorithms,
    AsyncQueryResult,
    AsyncQueryResultIter,
    Edge,
    KorvaneDB,
    NetworkXAdapter,
    Node,
    OmbrixAdapter,
    QueryResult,
    Value,
    __version__,
)
from .path import Path

__all__ = [
    "KorvaneDB", "Node", "Edge", "QueryResult", "AsyncQueryResult", "AsyncQueryResultIter",
    "Value", "Path", "Algorithms", "NetworkXAdapter", "OmbrixAdapter", "__version__",
]
