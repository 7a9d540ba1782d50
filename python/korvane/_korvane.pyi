"""Korvane Python module."""

import builtins
import os
from collections.abc import Awaitable, Iterator, Sequence
from typing import Any
from typing_extensions import Self

import korvane._korvane

__version__: str

class Error(RuntimeError):
    """Base class of Korvane's errors."""

class QueryError(Error):
    """A query failed to parse, bind, plan or run."""

class ConflictError(Error):
    """A write-write conflict: another writer committed first; retry."""

class DatabaseClosedError(Error):
    """A change was asked of a closed database."""

class StorageError(Error):
    """The log could not be written or read back (I/O, corruption)."""

class DbStats:
    @property
    def node_count(self) -> int: ...
    @property
    def edge_count(self) -> int: ...
    @property
    def label_count(self) -> int: ...
    @property
    def property_count(self) -> int: ...
    def __repr__(self) -> str: ...
    def _repr_html_(self) -> str: ...
    def _repr_pretty_(self, printer: Any, cycle: bool) -> None: ...

class QueryBuilder:
    """Query builder for fluent API."""

    def __init__(self, query: str) -> None: ...
    @property
    def query(self) -> str:
        """Get the query string."""
    def param(self, name: str, value: object | None) -> None:
        """Set a parameter."""

class Transaction:
    """Transaction wrapper."""

    def execute(self, query: str, params: dict[str, Any] | None = None) -> QueryResult:
        """Execute a query within this transaction."""
    def commit(self) -> None:
        """Commit the transaction."""
    def rollback(self) -> None:
        """Rollback the transaction."""
    @property
    def is_active(self) -> bool:
        """Check if transaction is active."""
    def __enter__(self) -> Self: ...
    def __exit__(self, exc_type: object | None, _exc_val: object | None, _exc_tb: object | None) -> bool: ...
    def __repr__(self) -> str: ...

class _BulkImport:
    def __init__(self, db: KorvaneDB) -> None: ...
    def add_nodes(self, id: tuple[str, object, object] | None, labels: Sequence[str], label_column: tuple[str, object, object] | None, properties: Sequence[tuple[str, tuple[str, object, object]]], row_base: int, rows: int) -> None: ...
    def add_edges(self, source: tuple[str, object, object], target: tuple[str, object, object], type: str | None, type_column: tuple[str, object, object] | None, properties: Sequence[tuple[str, tuple[str, object, object]]], row_base: int) -> None: ...
    def expect(self, node_rows: int, node_cells: int, edge_rows: int, edge_cells: int) -> None: ...
    def commit(self) -> dict[str, int]: ...

class _PendingQuery:
    def run(self) -> AsyncQueryResult: ...


class Algorithms:
    """
    Python algorithms interface.

    Provides access to all Korvane graph algorithms through a unified API.
    Accessible via `db.algorithms` property.
    """

    def __repr__(self) -> str: ...

    def bfs(self, start: int) -> list[int]:
        """
        Breadth-first search from a starting node.

        Args:
            start: Node id to start from.

        Returns:
            List of node ids in discovery order (empty if start does not exist).
        """

    def dfs(self, start: int) -> list[int]:
        """
        Depth-first search from a starting node.

        Args:
            start: Node id to start from.

        Returns:
            List of node ids in post-order (start last; empty if start does not exist).
        """

    def bfs_layers(self, start: int) -> list[list[int]]:
        """
        BFS layers - returns nodes grouped by distance from start.

        Args:
            start: Node id to start from.

        Returns:
            List of layers, each a list of node ids; layer i holds the nodes i hops away.
        """

    def dfs_all(self) -> list[int]:
        """
        DFS visiting all nodes in the graph.

        Args:
            None.

        Returns:
            List of node ids: the post-orders of one search per unvisited root, concatenated.
        """

    def connected_components(self) -> dict[int, int]:
        """
        Find connected components (treating graph as undirected).

        Args:
            None.

        Returns:
            Dict mapping node id to component id (0 to k-1).
        """

    def connected_component_count(self) -> int:
        """
        Count the number of connected components.

        Args:
            None.

        Returns:
            Number of connected components (0 for an empty graph).
        """

    def strongly_connected_components(self) -> list[list[int]]:
        """
        Find strongly connected components.

        Args:
            None.

        Returns:
            List of components, each a list of node ids.
        """

    def topological_sort(self) -> list[int] | None:
        """
        Topological sort of the graph.

        Args:
            None.

        Returns:
            List of node ids in topological order, or None if the graph has a cycle.
        """

    def is_dag(self) -> bool:
        """
        Check if the graph is a DAG.

        Args:
            None.

        Returns:
            True if the graph has no directed cycle, else False.
        """

    def dijkstra(self, source: int, target: int | None = None, weight: str | None = None) -> dict[int, float] | tuple[float, list[int]] | None:
        """
        Dijkstra's shortest path algorithm.

        Args:
            source: Node id to start from.
            target: Node id to reach (default None: all nodes).
            weight: Edge property holding the weight (default None: every edge weighs 1.0).

        Returns:
            With a target: (distance, path) or None if unreachable. Without: dict mapping node id to distance.
        """

    def astar(self, source: int, target: int, heuristic: dict[int, float] | None = None, weight: str | None = None) -> tuple[float, list[int]] | None:
        """
        A* shortest path algorithm.

        Args:
            source: Node id to start from.
            target: Node id to reach.
            heuristic: Dict mapping node id to estimated distance (default None: 0.0).
            weight: Edge property holding the weight (default None: every edge weighs 1.0).

        Returns:
            (distance, path) or None if no path exists.
        """

    def bellman_ford(self, source: int, weight: str | None = None) -> dict:
        """
        Bellman-Ford shortest path algorithm (handles negative weights).

        Args:
            source: Node id to start from.
            weight: Edge property holding the weight (default None: every edge weighs 1.0).

        Returns:
            Dict with keys "distances", "predecessors" and "has_negative_cycle".
        """

    def floyd_warshall(self, weight: str | None = None) -> dict[tuple[int, int], float]:
        """
        Floyd-Warshall all-pairs shortest paths.

        Args:
            weight: Edge property holding the weight (default None: every edge weighs 1.0).

        Returns:
            Dict mapping (source id, target id) to distance, for every pair with a path.
        """

    def degree_centrality(self, normalized: bool = False) -> dict:
        """
        Compute degree centrality for all nodes.

        Args:
            normalized: Divide total degrees by n - 1 (default False).

        Returns:
            Without normalization: dict mapping node id to {"in_degree", "out_degree", "total_degree"}. With it: dict mapping node id to float.
        """

    def pagerank(self, damping: float = 0.85, max_iterations: int = 100, tolerance: float = 1e-06) -> dict[int, float]:
        """
        Compute PageRank scores.

        Args:
            damping: Damping factor (default 0.85).
            max_iterations: Maximum number of iterations (default 100).
            tolerance: Convergence threshold on the largest change (default 1e-6).

        Returns:
            Dict mapping node id to score.
        """

    def betweenness_centrality(self, normalized: bool = True) -> dict[int, float]:
        """
        Compute betweenness centrality using Brandes' algorithm.

        Args:
            normalized: Scale by 2 / ((n - 1)(n - 2)) (default True).

        Returns:
            Dict mapping node id to score.
        """

    def closeness_centrality(self, wf_improved: bool = False) -> dict[int, float]:
        """
        Compute closeness centrality.

        Args:
            wf_improved: Apply the Wasserman-Faust scaling for unreachable nodes (default False).

        Returns:
            Dict mapping node id to score.
        """

    def label_propagation(self, max_iterations: int = 100) -> dict[int, int]:
        """
        Detect communities using Label Propagation.

        Args:
            max_iterations: Maximum number of iterations (default 100; 0 means 10 x n).

        Returns:
            Dict mapping node id to community id.
        """

    def louvain(self, resolution: float = 1.0, method: str = 'single_level', weight: str | None = None) -> dict:
        """
        Detect communities using Louvain algorithm.

        Args:
            resolution: Resolution parameter, not negative (default 1.0).
            method: "single_level" (default) stops after one level of local moving;
                "multilevel" aggregates communities into super-nodes and moves again until
                no level gains; "leiden" also refines each community into well-connected
                parts before aggregating.
            weight: Edge property holding a non-negative weight (default None: every edge
                weighs 1.0).

        Returns:
            Dict with keys "communities", "modularity" and "num_communities".
        """

    def kruskal(self, weight: str | None = None) -> dict:
        """
        Compute MST using Kruskal's algorithm.

        Args:
            weight: Edge property holding the weight (default None: every edge weighs 1.0).

        Returns:
            Dict with keys "edges" (list of (source, target, weight)) and "total_weight".
        """

    def prim(self, weight: str | None = None, start: int | None = None) -> dict:
        """
        Compute MST using Prim's algorithm.

        Args:
            weight: Edge property holding the weight (default None: every edge weighs 1.0).
            start: Node id to grow the tree from (default None: the first node).

        Returns:
            Dict with keys "edges" (list of (source, target, weight)) and "total_weight".
        """

    def max_flow(self, source: int, sink: int, capacity: str | None = None) -> dict:
        """
        Compute maximum flow using Edmonds-Karp.

        Args:
            source: Source node id.
            sink: Sink node id.
            capacity: Edge property holding the capacity (default None: every edge has capacity 1.0).

        Returns:
            Dict with keys "max_flow" and "flow_edges" (list of (source, target, flow)).
        """

    def min_cost_max_flow(self, source: int, sink: int, capacity: str | None = None, cost: str | None = None) -> dict:
        """
        Compute minimum cost maximum flow.

        Args:
            source: Source node id.
            sink: Sink node id.
            capacity: Edge property holding the capacity (default None: every edge has capacity 1.0).
            cost: Edge property holding the cost per unit (default None: every edge costs 0.0).

        Returns:
            Dict with keys "max_flow", "total_cost" and "flow_edges" (list of (source, target, flow, cost)).
        """

    def articulation_points(self) -> list[int]:
        """
        Find articulation points (cut vertices).

        Args:
            None.

        Returns:
            List of node ids.
        """

    def bridges(self) -> list[tuple[int, int]]:
        """
        Find bridges (cut edges).

        Args:
            None.

        Returns:
            List of (node id, node id) tuples.
        """

    def kcore(self, k: int | None = None) -> dict[int, int] | list[int]:
        """
        Compute k-core decomposition.

        Args:
            k: Core number to select (default None).

        Returns:
            Without k: dict mapping node id to core number. With k: list of node ids whose core number is at least k.
        """

class KorvaneDB:
    """Python wrapper for KorvaneDB."""

    def __init__(self, path: str | os.PathLike[str] | None = None, *, read_only: bool = False, salvage: bool = False, checkpoint_threshold: int | None = None, memory_limit: int | None = None) -> None:
        """
        Open a database: in memory without a path, else in that directory (created when missing).

        read_only: take a shared lock and never write; several processes may read at once.
        salvage: when the log is corrupt, open what comes before the damage instead of raising,
            log what was dropped, and set the damaged files aside as *.damaged.
        checkpoint_threshold: log bytes after which a checkpoint runs by itself (default 64 MiB;
            it waits further while the log is smaller than the last snapshot).
        memory_limit: memory budget in bytes (default 75 % of the machine's memory); a query whose
            intermediate results or changes need more fails with QueryError.
        """

    @staticmethod
    def open(path: str | os.PathLike[str], *, read_only: bool = False, salvage: bool = False, checkpoint_threshold: int | None = None, memory_limit: int | None = None) -> KorvaneDB:
        """
        Open an existing database.

        Raises FileNotFoundError when the path does not exist.
        """

    def close(self) -> None:
        """Close the database."""

    def checkpoint(self) -> None:
        """
        Write the whole graph to a new snapshot and delete the log files it covers, so
        that opening reads the snapshot plus the log after it. Nothing to do in memory.
        """

    def __enter__(self) -> KorvaneDB: ...

    def import_graph(self, nodes: Any = None, edges: Any = None, *, progress: bool = False, batch_size: int = 65536) -> korvane.ImportResult:
        """Import nodes and edges in bulk, as one atomic, logged unit."""

    def __exit__(self, _exc_type: object | None, _exc_val: object | None, _exc_tb: object | None) -> bool: ...

    def __repr__(self) -> str: ...

    def create_node(self, labels: Sequence[str], properties: dict[str, Any] | None = None) -> Node:
        """Create a node."""

    def create_edge(self, source_id: int, target_id: int, edge_type: str, properties: dict[str, Any] | None = None) -> Edge:
        """Create an edge between two nodes."""

    def get_node(self, id: int) -> Node | None:
        """Get a node by ID."""

    def get_edge(self, id: int) -> Edge | None:
        """Get an edge by ID."""

    def delete_node(self, id: int) -> bool:
        """Delete a node by ID."""

    def delete_edge(self, id: int) -> bool:
        """Delete an edge by ID."""

    def set_node_property(self, node_id: int, key: str, value: object | None) -> None:
        """
        Set a property on a node.

        Example:
            db.set_node_property(node_id, "name", "Alice")
            db.set_node_property(node_id, "age", 30)
        """

    def set_edge_property(self, edge_id: int, key: str, value: object | None) -> None:
        """
        Set a property on an edge.

        Example:
            db.set_edge_property(edge_id, "weight", 1.5)
            db.set_edge_property(edge_id, "since", "2024-01-01")
        """

    def remove_node_property(self, node_id: int, key: str) -> bool:
        """
        Remove a property from a node.

        Returns True if the property existed and was removed, False otherwise.

        Example:
            removed = db.remove_node_property(node_id, "age")
        """

    def remove_edge_property(self, edge_id: int, key: str) -> bool:
        """
        Remove a property from an edge.

        Returns True if the property existed and was removed, False otherwise.

        Example:
            removed = db.remove_edge_property(edge_id, "weight")
        """

    @property
    def node_count(self) -> int: ...

    @property
    def edge_count(self) -> int: ...

    def stats(self) -> korvane._korvane.DbStats:
        """Get database statistics."""

    @property
    def algorithms(self) -> Algorithms:
        """
        Get the algorithms interface.

        Returns an Algorithms object providing access to all graph algorithms.

        Example:
            pr = db.algorithms.pagerank()
            path = db.algorithms.dijkstra(1, 5)
        """

    def execute(self, query: str, params: dict[str, Any] | None = None) -> QueryResult:
        """Execute a GQL query."""

    def query(self, query: str) -> korvane._korvane.QueryBuilder:
        """Execute a query and return a query builder."""

    def execute_async(self, query: str, params: dict[str, Any] | None = None) -> Awaitable[AsyncQueryResult]:
        """
        Execute a GQL query asynchronously.

        This method returns a Python awaitable that can be used with asyncio.

        Example:
            async def main():
                result = await db.execute_async("MATCH (n:Person) RETURN n")
            asyncio.run(main())
        """

    def begin_transaction(self) -> korvane._korvane.Transaction:
        """
        Begin a transaction.

        Returns a Transaction object that can be used as a context manager.
        The transaction provides snapshot isolation - all queries within the
        transaction see a consistent view of the database.

        Example:
            with db.begin_transaction() as tx:
                tx.execute("INSERT (:Person {name: 'Alice'})")
                tx.execute("INSERT (:Person {name: 'Bob'})")
                tx.commit()
        """

    def as_networkx(self, directed: bool = True) -> NetworkXAdapter:
        """
        Get a NetworkX-compatible view of the graph.

        Args:
            directed: Whether to treat as directed (default: True)

        Returns:
            NetworkXAdapter viewing this database
        """

    def as_ombrix(self) -> OmbrixAdapter:
        """
        Get a Ombrix-compatible adapter for OR-style algorithms.

        Returns:
            OmbrixAdapter providing Operations Research style algorithms.

        Example:
            ombrix = db.as_ombrix()
            result = ombrix.shortest_path(source=1, target=5)
        """

class Node:
    """Python-wrapped Node."""

    @property
    def id(self) -> int:
        """Get the node ID."""

    @property
    def labels(self) -> list[str]:
        """Get the node labels."""

    def has_label(self, label: str) -> bool:
        """Check if node has a label."""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object) -> bool: ...

    def __hash__(self) -> int: ...

    def _repr_html_(self) -> str: ...

    def _repr_pretty_(self, printer: Any, cycle: bool) -> None: ...

    def get(self, key: str) -> Any:
        """Get a property value."""

    def properties(self) -> dict[str, Any]:
        """
        Get all properties as a dictionary.

        Panics on memory exhaustion during Python dict allocation.
        """

    def __getitem__(self, key: str) -> Any: ...

    def __contains__(self, key: str) -> bool: ...

class Edge:
    """Python-wrapped Edge."""

    @property
    def id(self) -> int:
        """Get the edge ID."""

    @property
    def edge_type(self) -> str:
        """Get the edge type."""

    @property
    def source_id(self) -> int:
        """Get the source node ID."""

    @property
    def target_id(self) -> int:
        """Get the target node ID."""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object) -> bool: ...

    def __hash__(self) -> int: ...

    def _repr_html_(self) -> str: ...

    def _repr_pretty_(self, printer: Any, cycle: bool) -> None: ...

    def get(self, key: str) -> Any:
        """Get a property value."""

    def properties(self) -> dict[str, Any]:
        """
        Get all properties as a dictionary.

        Panics on memory exhaustion during Python dict allocation.
        """

    def __getitem__(self, key: str) -> Any: ...

    def __contains__(self, key: str) -> bool: ...

class QueryResult:
    """Query result wrapper."""

    @property
    def columns(self) -> list[str]:
        """Get column names."""

    def nodes(self) -> list[Node]:
        """Get all nodes from the result."""

    def edges(self) -> list[Edge]:
        """Get all edges from the result."""

    @property
    def profile(self) -> list[dict[str, Any]]:
        """
        Per operator of a PROFILE statement, in plan order: operator (indented tree text), estimated_rows, rows_in, rows_out, time_ms. Empty otherwise.
        """

    def to_list(self) -> list[dict[str, Any]]:
        """
        Convert to list of dictionaries.

        Panics on memory exhaustion during Python list/dict allocation.
        """

    def scalar(self) -> Any:
        """Get single value (first column of first row)."""

    def __len__(self) -> int: ...

    def __iter__(self) -> Iterator[Any]: ...

    def __next__(self) -> dict[str, Any]: ...

    def __getitem__(self, idx: int) -> dict[str, Any]: ...

    def __repr__(self) -> str: ...

    def _arrow_column(self, column: int) -> tuple[object, object] | None: ...

    def to_arrow(self) -> Any:
        """Convert to a pyarrow Table, one column per result column."""

    def to_df(self) -> Any:
        """Convert to a pandas DataFrame, one column per result column."""

    def to_networkx(self) -> Any:
        """Convert the result's nodes and edges to a NetworkX MultiDiGraph."""

    def _repr_html_(self) -> str: ...

    def _repr_pretty_(self, printer: Any, cycle: bool) -> None: ...

class AsyncQueryResult(QueryResult):
    """
    Result from async query execution.

    It offers the whole QueryResult API (columns, nodes, edges, scalar, indexing, export);
    iterating it yields each row as a list.
    """

    def rows(self) -> list[list[Any]]:
        """Get all rows as a list of lists."""

    def __len__(self) -> int: ...

    def __iter__(self) -> AsyncQueryResultIter: ...  # type: ignore[override]

    def __repr__(self) -> str: ...

class AsyncQueryResultIter:
    """Iterator for async query results."""

    def __iter__(self) -> Self: ...

    def __next__(self) -> list[Any]: ...

class Value:
    """Python-wrapped Value type."""

    @staticmethod
    def null() -> Value:
        """Create a null value."""

    @staticmethod
    def boolean(v: bool) -> Value:
        """Create a boolean value."""

    @staticmethod
    def integer(v: int) -> Value:
        """Create an integer value."""

    @staticmethod
    def float(v: float) -> Value:
        """Create a float value."""

    @staticmethod
    def string(v: str) -> Value:
        """Create a string value."""

    def is_null(self) -> bool:
        """Check if value is null."""

    def as_bool(self) -> bool:
        """Get boolean value."""

    def as_int(self) -> int:
        """Get integer value."""

    def as_float(self) -> builtins.float:
        """Get float value."""

    def as_str(self) -> str:
        """Get string value."""

    def __str__(self) -> str: ...

    def __repr__(self) -> str: ...

    def __eq__(self, other: object) -> bool: ...

    def __hash__(self) -> int: ...

class NetworkXAdapter:
    """
    NetworkX-compatible adapter for Korvane.

    Example:
        nx_adapter = db.as_networkx()
        G = nx_adapter.to_networkx()
        nx.pagerank(G)
        nx_adapter.pagerank()
    """

    @property
    def number_of_nodes(self) -> int:
        """Get number of nodes."""

    @property
    def number_of_edges(self) -> int:
        """Get number of edges."""

    @property
    def is_directed(self) -> bool:
        """Check if graph is directed."""

    def nodes(self) -> list[int]:
        """Get list of all node IDs."""

    def edges(self) -> list[tuple[int, int]]:
        """Get list of all edges as (source, target) tuples."""

    def neighbors(self, node_id: int) -> list[int]:
        """Get neighbors of a node."""

    def in_degree(self, node_id: int) -> int:
        """Get in-degree of a node."""

    def out_degree(self, node_id: int) -> int:
        """Get out-degree of a node."""

    def degree(self, node_id: int) -> int:
        """Get degree of a node (in + out for directed, total for undirected)."""

    def has_edge(self, source: int, target: int) -> bool:
        """Check if an edge exists."""

    def has_node(self, node_id: int) -> bool:
        """Check if a node exists."""

    def to_networkx(self) -> Any:
        """
        Convert to a NetworkX graph object.

        Requires networkx to be installed.
        """

    @staticmethod
    def from_networkx(g: Any) -> NetworkXAdapter:
        """
        Create a Korvane database from a NetworkX graph.

        Args:
            g: A NetworkX Graph or DiGraph

        Returns:
            New PyNetworkXAdapter wrapping the imported graph
        """

    def pagerank(self, alpha: builtins.float = 0.85, max_iter: int = 100, tol: builtins.float = 1e-6) -> dict[int, builtins.float]:
        """Compute PageRank (NetworkX-compatible)."""

    def betweenness_centrality(self, normalized: bool = True) -> dict[int, builtins.float]:
        """Compute betweenness centrality (NetworkX-compatible)."""

    def closeness_centrality(self, wf_improved: bool = False) -> dict[int, builtins.float]:
        """Compute closeness centrality (NetworkX-compatible)."""

    def connected_components(self) -> list[list[int]]:
        """Find connected components (NetworkX-compatible)."""

    def shortest_path(self, source: int, target: int | None = None, weight: str | None = None) -> Any:
        """Compute shortest path using Dijkstra (NetworkX-compatible)."""

    def shortest_path_length(self, source: int, target: int | None = None, weight: str | None = None) -> Any:
        """Compute shortest path length (NetworkX-compatible)."""

    def __repr__(self) -> str: ...

class OmbrixAdapter:
    """
    Ombrix-compatible adapter for Korvane.

    Provides Operations Research style graph algorithms with a Ombrix-compatible API.

    Example:
        ombrix = db.as_ombrix()
        distance, path = ombrix.shortest_path(source=1, target=5)
        flow = ombrix.max_flow(source=1, sink=10)
        mst = ombrix.minimum_spanning_tree()
    """

    def shortest_path(self, source: int, target: int, weight: str | None = None, method: str = "dijkstra") -> tuple[builtins.float, list[int]] | None:
        """
        Compute shortest path between two nodes.

        Args:
            source: Source node ID
            target: Target node ID
            weight: Edge property holding the weights (default: None, every edge weighs 1.0)
            method: 'dijkstra', 'bellman_ford' or 'astar' (default: 'dijkstra')

        Returns:
            (distance, path) tuple, or None when the target cannot be reached
        """

    def all_pairs_shortest_paths(self, weight: str | None = None) -> dict[tuple[int, int], builtins.float]:
        """
        Compute all-pairs shortest paths.

        Args:
            weight: Edge property holding the weights (default: None)

        Returns:
            Dict mapping (source, target) to distance, reachable pairs only
        """

    def max_flow(self, source: int, sink: int, capacity: str | None = None) -> dict[str, Any]:
        """
        Compute maximum flow in a network.

        Args:
            source: Source node ID
            sink: Sink node ID
            capacity: Edge property holding the capacities (default: None, capacity 1.0)

        Returns:
            Dict with 'max_flow' and 'flow_edges' (list of (src, dst, flow))
        """

    def min_cost_max_flow(self, source: int, sink: int, capacity: str | None = None, cost: str | None = None) -> dict[str, Any]:
        """
        Compute minimum cost maximum flow.

        Args:
            source: Source node ID
            sink: Sink node ID
            capacity: Edge property holding the capacities (default: None, capacity 1.0)
            cost: Edge property holding the unit costs (default: None, cost 0.0)

        Returns:
            Dict with 'max_flow', 'total_cost' and 'flow_edges' (list of (src, dst, flow, cost))
        """

    def minimum_spanning_tree(self, weight: str | None = None, method: str = "kruskal") -> dict[str, Any]:
        """
        Compute minimum spanning tree.

        Args:
            weight: Edge property holding the weights (default: None)
            method: 'kruskal' or 'prim' (default: 'kruskal')

        Returns:
            Dict with 'edges' (list of (src, dst, weight)) and 'total_weight'
        """

    def connected_components(self) -> dict[int, int]:
        """
        Find connected components.

        Returns:
            Dict mapping node ID to component ID
        """

    def strongly_connected_components(self) -> dict[int, int]:
        """
        Find strongly connected components.

        Returns:
            Dict mapping node ID to component ID
        """

    def topological_sort(self) -> list[int] | None:
        """
        Topological sort of the graph.

        Returns:
            List of node IDs, or None if the graph has a cycle
        """

    def pagerank(self, damping: builtins.float = 0.85, max_iter: int = 100, tol: builtins.float = 1e-6) -> dict[int, builtins.float]:
        """
        Compute PageRank scores.

        Args:
            damping: Damping factor (default: 0.85)
            max_iter: Maximum iterations (default: 100)
            tol: Convergence tolerance (default: 1e-6)

        Returns:
            Dict mapping node ID to score
        """

    def betweenness_centrality(self, normalized: bool = True) -> dict[int, builtins.float]:
        """
        Compute betweenness centrality.

        Args:
            normalized: Whether to normalize the scores (default: True)

        Returns:
            Dict mapping node ID to score
        """

    def louvain(self, resolution: builtins.float = 1.0) -> dict[str, Any]:
        """
        Detect communities using Louvain algorithm.

        Args:
            resolution: Resolution parameter (default: 1.0)

        Returns:
            Dict with 'communities', 'modularity' and 'num_communities'
        """

    def articulation_points(self) -> list[int]:
        """
        Find articulation points (cut vertices).

        Returns:
            List of node IDs
        """

    def bridges(self) -> list[tuple[int, int]]:
        """
        Find bridges (cut edges).

        Returns:
            List of (node ID, node ID) tuples
        """

    def graph_stats(self) -> dict[str, Any]:
        """
        Get graph statistics.

        Returns:
            Dict with 'nodes', 'edges', 'density' and 'components'
        """

    def __repr__(self) -> str: ...


class CompactGraph:
    """A graph handed over in bulk for the NetworkX backend: nodes are positions 0..n-1."""

    def __init__(self, node_count: int, degrees: Sequence[int], targets: Sequence[int]) -> None: ...
    def set_edge_numbers(self, name: str, numbers: Sequence[float]) -> None: ...
    @property
    def node_count(self) -> int: ...
    @property
    def edge_count(self) -> int: ...
    def __getattr__(self, name: str) -> Any: ...
