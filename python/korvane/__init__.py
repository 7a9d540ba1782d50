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

__all__ = [
    "KorvaneDB", "Node", "Edge", "QueryResult", "AsyncQueryResult", "AsyncQueryResultIter",
    "Value", "Algorithms", "NetworkXAdapter", "OmbrixAdapter", "__version__",
]
