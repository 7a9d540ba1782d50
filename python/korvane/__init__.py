"""Korvane Python module."""

import logging

from . import _bulk_import, _display, _export, _signatures
from ._bulk_import import EdgeTable, ImportResult, NodeTable
from ._korvane import (
    Algorithms,
    AsyncQueryResult,
    AsyncQueryResultIter,
    ConflictError,
    DatabaseClosedError,
    Edge,
    Error,
    KorvaneDB,
    NetworkXAdapter,
    Node,
    OmbrixAdapter,
    QueryError,
    QueryResult,
    StorageError,
    Value,
    __version__,
)
from . import _korvane
from .path import Path
from .temporal import Date, DateTime, Duration, LocalDateTime, LocalTime, Time

# A library logs to its own logger and leaves handlers to the application.
logging.getLogger("korvane").addHandler(logging.NullHandler())

for _cls in (KorvaneDB, Node, Edge, QueryResult, AsyncQueryResult, AsyncQueryResultIter, Value,
             Algorithms, NetworkXAdapter, OmbrixAdapter, _korvane.DbStats, _korvane.Transaction,
             _korvane.QueryBuilder):
    _signatures.add_signatures(_cls)
_display.install()
_export.install()
_bulk_import.install()
del _cls

__all__ = [
    "KorvaneDB", "Node", "Edge", "QueryResult", "AsyncQueryResult", "AsyncQueryResultIter",
    "Value", "Path", "Algorithms", "NetworkXAdapter", "OmbrixAdapter", "__version__",
    "Error", "QueryError", "ConflictError", "DatabaseClosedError", "StorageError",
    "NodeTable", "EdgeTable", "ImportResult",
    "Date", "LocalTime", "Time", "LocalDateTime", "DateTime", "Duration",
]
