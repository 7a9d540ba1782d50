"""NetworkX backend: NetworkX's own functions, run by Korvane's engine.

Registered under the name "korvane" in the entry point group ``networkx.backends``, so
``nx.pagerank(G, backend="korvane")`` (or ``nx.config.backend_priority = ["korvane"]``) hands
``G`` over to a compact graph, without a database, and runs the engine's algorithm with
NetworkX's definitions, parameters, errors and result types. Calls with options the backend does
not cover are declined through ``can_run`` and NetworkX runs them itself.
"""

# mypy: disable-error-code="import-untyped"

import inspect
import math
from collections import deque
from itertools import chain, islice
from operator import methodcaller

import networkx as nx

from ._korvane import CompactGraph

__all__ = ["KorvaneGraph", "backend_info", "convert_from_nx", "convert_to_nx", "can_run",
           "should_run"]

_INF = float("inf")
_INTEGER_TYPES = {int, bool}


class KorvaneGraph:
    """A NetworkX graph handed over to Korvane.

    Holds the original graph (node keys, attributes and result graphs come from it) and the
    compact graph of its adjacency: node i is the i-th node of ``G``, and node i's neighbours are
    ``G.adj[node]`` in NetworkX's order, one entry per neighbour. Numeric edge columns and the
    reversed adjacency are built when an algorithm first needs them.
    """

    __networkx_backend__ = "korvane"

    def __init__(self, graph):
        self.graph = graph
        self.nodes = list(graph)
        self.index = {node: i for i, node in enumerate(self.nodes)}
        self.compact = _compact(graph._adj, self.index)
        self._reverse = None
        self._columns = {}

    def __len__(self):
        return len(self.nodes)

    def __contains__(self, node):
        try:
            return node in self.index
        except TypeError:  # an unhashable key is in no graph
            return False

    def is_directed(self):
        return self.graph.is_directed()

    def is_multigraph(self):
        return self.graph.is_multigraph()

    def reverse_compact(self):
        """Compact graph of the predecessor lists (the graph itself when undirected)."""
        if not self.is_directed():
            return self.compact
        if self._reverse is None:
            self._reverse = _compact(self.graph._pred, self.index)
        return self._reverse

    def column(self, attribute, default, combine=min):
        """Sets the numeric edge column `attribute` (missing values read as default; parallel
        edges combined) and returns (name, whether every value is an integer)."""
        key = (attribute, default, combine)
        if key not in self._columns:
            values = _edge_values(self.graph, attribute, default, combine)
            name = f"{attribute}/{len(self._columns)}"
            try:
                self.compact.set_edge_numbers(name, values)
            except TypeError as exc:
                raise NotImplementedError(f"edge attribute {attribute!r} is not numeric") from exc
            integral = set(map(type, values)) <= _INTEGER_TYPES
            self._columns[key] = (name, integral, values)
        name, integral, _ = self._columns[key]
        return name, integral

    def column_values(self, attribute, default, combine=min):
        self.column(attribute, default, combine)
        return self._columns[(attribute, default, combine)][2]


def _compact(adjacency, index):
    # The loops run inside map and chain, in C: conversion is most of a backend call's cost.
    if type(adjacency) is dict:
        degrees = list(map(len, adjacency.values()))
        neighbours = chain.from_iterable(adjacency.values())
        if _positions_are_keys(index):
            targets = list(neighbours)
        else:
            targets = list(map(index.__getitem__, neighbours))
        return CompactGraph(len(index), degrees, targets)
    # A graph view filters while iterating, so its len() can count neighbours that iteration
    # leaves out: lists first.
    lists = [[index[v] for v in neighbours] for neighbours in adjacency.values()]
    degrees = [len(neighbours) for neighbours in lists]
    return CompactGraph(len(index), degrees, [v for neighbours in lists for v in neighbours])


def _positions_are_keys(index):
    """Whether the nodes are the integers 0..n-1 in order (then a key is its own position)."""
    return all(type(node) is int and node == i for i, node in enumerate(index))


def _edge_values(graph, attribute, default, combine):
    adjacency = graph._adj
    if graph.is_multigraph():
        return [combine(d.get(attribute, default) for d in keyed.values())
                for neighbours in adjacency.values() for keyed in neighbours.values()]
    attributes = chain.from_iterable(map(methodcaller("values"), adjacency.values()))
    return list(map(methodcaller("get", attribute, default), attributes))


# ---- The backend interface ----

def backend_info():
    """What NetworkX shows about this backend (entry point ``networkx.backend_info``)."""
    return {
        "backend_name": "korvane",
        "project": "korvane",
        "package": "korvane",
        "short_summary": "Korvane's C++ graph algorithms on a compact copy of the graph.",
        "functions": {name: {} for name in _IMPLEMENTED},
        "default_config": {},
    }


def convert_from_nx(graph, edge_attrs=None, node_attrs=None, preserve_edge_attrs=False,
                    preserve_node_attrs=False, preserve_graph_attrs=False, name=None,
                    graph_name=None):
    if isinstance(graph, KorvaneGraph):
        return graph
    return KorvaneGraph(graph)


def convert_to_nx(obj, *, name=None):
    if isinstance(obj, KorvaneGraph):
        return obj.graph
    return obj


def can_run(name, args, kwargs):
    check = _CAN_RUN.get(name)
    if check is None:
        return name in _IMPLEMENTED
    bound = _bind(name, args, kwargs)
    reason = check(bound)
    return True if reason is None else reason


def should_run(name, args, kwargs):
    return True


def _bind(name, args, kwargs):
    signature = inspect.signature(nx.utils.backends._registered_algorithms[name])
    bound = signature.bind(*args, **kwargs)
    bound.apply_defaults()
    return bound.arguments


def _weight_name(weight):
    """None for no weight; the attribute name; NotImplementedError for a weight function."""
    if weight is None or isinstance(weight, str):
        return weight
    raise NotImplementedError("weight functions are not supported")


def _graph(G):
    return G if isinstance(G, KorvaneGraph) else KorvaneGraph(G)


# ---- Traversal ----

def bfs_edges(G, source, reverse=False, depth_limit=None, sort_neighbors=None):
    G = _graph(G)
    compact = G.reverse_compact() if reverse and G.is_directed() else G.compact
    if source not in G:
        kind = "digraph" if G.is_directed() else "graph"
        raise nx.NetworkXError(f"The node {source} is not in the {kind}.")
    limit = len(G) if depth_limit is None else depth_limit
    nodes = G.nodes
    if limit <= 0:
        return
    for parent, child in compact.bfs_edges(G.index[source], limit):
        yield nodes[parent], nodes[child]


def bfs_tree(G, source, reverse=False, depth_limit=None, sort_neighbors=None):
    tree = nx.DiGraph()
    tree.add_node(source)
    tree.add_edges_from(bfs_edges(G, source, reverse=reverse, depth_limit=depth_limit))
    return tree


def topological_sort(G):
    G = _graph(G)
    if not G.is_directed():
        raise nx.NetworkXError("Topological sort not defined on undirected graphs.")
    yield from _topological_order(G)


def _topological_order(G):
    generations, has_cycle = G.compact.topological_generations()
    watch = _MutationWatch(G.graph)
    nodes = G.nodes
    for k, generation in enumerate(generations):
        for i in generation:
            yield nodes[i]
        if watch.changed():
            yield from _generations_after_change(G, generations, k)
            return
    if has_cycle:
        raise nx.NetworkXUnfeasible("Graph contains a cycle or graph changed during iteration")


class _MutationWatch:
    """Notices changes made to a graph through its methods, which clear its conversion cache."""

    _KEY = "korvane_mutation_watch"

    def __init__(self, graph):
        self.graph = graph
        self.cache = getattr(graph, "__networkx_cache__", None)
        self.order = len(graph)
        if isinstance(self.cache, dict):
            self.cache[self._KEY] = True

    def changed(self):
        if isinstance(self.cache, dict):
            return self._KEY not in self.cache
        return len(self.graph) != self.order


def _generations_after_change(G, generations, k):
    """NetworkX's own loop, resumed on the changed graph after generation k was handed out:
    what it would have counted so far comes from the graph as it was converted."""
    nodes, graph = G.nodes, G.graph
    processed = {i for generation in generations[: k + 1] for i in generation}
    following = generations[k + 1] if k + 1 < len(generations) else []
    settled = processed.union(following)
    indegree_map = {}
    for u in range(len(nodes)):
        if u in processed:
            continue
        for v in G.compact.neighbours(u):
            if v not in settled:
                indegree_map[nodes[v]] = indegree_map.get(nodes[v], 0) + 1
    multigraph = graph.is_multigraph()
    zero_indegree = [nodes[i] for i in following]
    while zero_indegree:
        this_generation = zero_indegree
        zero_indegree = []
        for node in this_generation:
            if node not in graph:
                raise RuntimeError("Graph changed during iteration")
            for child in graph.neighbors(node):
                try:
                    indegree_map[child] -= len(graph[node][child]) if multigraph else 1
                except KeyError as err:
                    raise RuntimeError("Graph changed during iteration") from err
                if indegree_map[child] == 0:
                    zero_indegree.append(child)
                    del indegree_map[child]
        yield from this_generation
    if indegree_map:
        raise nx.NetworkXUnfeasible("Graph contains a cycle or graph changed during iteration")


def is_directed_acyclic_graph(G):
    G = _graph(G)
    return G.is_directed() and G.compact.is_dag()


# ---- Components ----

def _components(G, strong):
    """Node sets in NetworkX's order: weak components by their first node, strong ones in the
    order their depth-first search completes them (the engine's numbering in both cases)."""
    labels = G.compact.component_labels(strong)
    groups = [set() for _ in range(max(labels, default=-1) + 1)]
    for node, label in zip(G.nodes, labels):
        groups[label].add(node)
    return groups


def connected_components(G):
    yield from _components(_graph(G), strong=False)


def weakly_connected_components(G):
    yield from _components(_graph(G), strong=False)


def strongly_connected_components(G):
    yield from _components(_graph(G), strong=True)


def number_connected_components(G):
    return len(_components(_graph(G), strong=False))


# ---- Shortest path lengths ----

def _bfs_lengths(G, source, cutoff):
    result = {}
    layers = G.compact.bfs_layers(G.index[source])
    nodes = G.nodes
    for depth, layer in enumerate(layers):
        if cutoff is not None and depth > cutoff:
            break
        for i in layer:
            result[nodes[i]] = depth
    return result


def single_source_shortest_path_length(G, source, cutoff=None):
    G = _graph(G)
    if source not in G:
        raise nx.NodeNotFound(f"Source {source} is not in G")
    return _bfs_lengths(G, source, cutoff)


def all_pairs_shortest_path_length(G, cutoff=None):
    G = _graph(G)
    for node in G.nodes:
        yield node, _bfs_lengths(G, node, cutoff)


def _distances(G, source, reached, distances, integral, cutoff=None):
    """Distances as NetworkX gives them: integers when every weight is one, and the source at
    the integer 0 in any case."""
    nodes = G.nodes
    convert = int if integral else float
    result = {nodes[i]: convert(d) for i, d in zip(reached, distances)
              if cutoff is None or d <= cutoff}
    result[source] = 0
    return result


def _checked_weights(G, weight):
    """(column name, whether all weights are integers) for Dijkstra."""
    name = _weight_name(weight)
    if name is None:
        return None, True
    if any(v < 0 for v in G.column_values(name, 1)):
        # NetworkX's answer on negative weights depends on its visiting order.
        raise NotImplementedError("negative weights")
    return G.column(name, 1)


def _dijkstra(G, source, weight, cutoff=None):
    name, integral = _checked_weights(G, weight)
    reached, distances = G.compact.dijkstra(G.index[source], name)
    return _distances(G, source, reached, distances, integral, cutoff)


def single_source_dijkstra_path_length(G, source, cutoff=None, weight="weight"):
    G = _graph(G)
    if source not in G:
        raise nx.NodeNotFound(f"Node {source} not found in graph")
    return _dijkstra(G, source, weight, cutoff)


def dijkstra_path_length(G, source, target, weight="weight"):
    G = _graph(G)
    if source not in G:
        raise nx.NodeNotFound(f"Node {source} not found in graph")
    if source == target:
        return 0
    name, integral = _checked_weights(G, weight)
    distance = None
    if target in G:
        distance = G.compact.dijkstra_to(G.index[source], G.index[target], name)
    if distance is None:
        raise nx.NetworkXNoPath(f"Node {target} not reachable from {source}")
    return int(distance) if integral else distance


def all_pairs_dijkstra_path_length(G, cutoff=None, weight="weight"):
    G = _graph(G)
    for node in G.nodes:
        yield node, _dijkstra(G, node, weight, cutoff)


def _bellman_ford(G, source, weight):
    name = _weight_name(weight)
    integral = True
    if name is not None:
        name, integral = G.column(name, 1)
    reached, distances, negative_cycle = G.compact.bellman_ford(G.index[source], name)
    if negative_cycle:
        raise nx.NetworkXUnbounded("Negative cycle detected.")
    return _distances(G, source, reached, distances, integral)


def single_source_bellman_ford_path_length(G, source, weight="weight"):
    G = _graph(G)
    if source not in G:
        raise nx.NodeNotFound(f"Source {source} not in G")
    return _bellman_ford(G, source, weight)


def bellman_ford_path_length(G, source, target, weight="weight"):
    G = _graph(G)
    if source == target:
        if source not in G:
            raise nx.NodeNotFound(f"Node {source} not found in graph")
        return 0
    if source not in G:
        raise nx.NodeNotFound(f"Source {source} not in G")
    lengths = _bellman_ford(G, source, weight)
    try:
        return lengths[target]
    except KeyError:
        raise nx.NetworkXNoPath(f"node {target} not reachable from {source}") from None


# ---- Centrality ----

def pagerank(G, alpha=0.85, personalization=None, max_iter=100, tol=1.0e-6, nstart=None,
             weight="weight", dangling=None):
    G = _graph(G)
    if len(G) == 0:
        return {}
    name = _weight_name(weight)
    if name is not None:
        name, _ = G.column(name, 1, combine=sum)
    scores = G.compact.pagerank(float(alpha), max_iter, float(tol), name)
    if scores is None:
        raise nx.PowerIterationFailedConvergence(max_iter)
    return dict(zip(G.nodes, scores))


def betweenness_centrality(G, k=None, normalized=True, weight=None, endpoints=False, seed=None):
    G = _graph(G)
    scores = G.compact.betweenness()
    pairs = len(G) - 1  # endpoints are excluded
    if pairs >= 2:
        if normalized:
            scale = 1 / (pairs * (pairs - 1))
        else:
            scale = pairs / (pairs * (1 if G.is_directed() else 2))
        if scale != 1:
            scores = [s * scale for s in scores]
    return dict(zip(G.nodes, scores))


def closeness_centrality(G, u=None, distance=None, wf_improved=True):
    G = _graph(G)
    # NetworkX measures incoming distance on directed graphs.
    if u is not None and u not in G:
        raise nx.NodeNotFound(f"Source {u} is not in G")
    scores = dict(zip(G.nodes, G.reverse_compact().closeness(bool(wf_improved))))
    if u is not None:
        return scores[u]
    return scores


# ---- Structure ----

def core_number(G):
    G = _graph(G)
    if any(node in neighbours for node, neighbours in G.graph._adj.items()):
        msg = (
            "Input graph has self loops which is not permitted; "
            "Consider using G.remove_edges_from(nx.selfloop_edges(G))."
        )
        raise nx.NetworkXNotImplemented(msg)
    return dict(zip(G.nodes, G.compact.core_numbers()))


def articulation_points(G):
    G = _graph(G)
    nodes = G.nodes
    for i in G.compact.articulation_points():
        yield nodes[i]


def bridges(G, root=None):
    G = _graph(G)
    nodes = G.nodes
    adjacency = G.graph._adj
    found = G.compact.bridges()
    position = {}
    for u, v in found:  # in the order NetworkX lists edges: by first end, then its neighbours
        if u not in position:
            position[u] = {w: k for k, w in enumerate(adjacency[nodes[u]])}
    for u, v in sorted(found, key=lambda e: (e[0], position[e[0]][nodes[e[1]]])):
        if G.is_multigraph() and len(adjacency[nodes[u]][nodes[v]]) > 1:
            continue
        yield nodes[u], nodes[v]


# ---- Communities ----

def label_propagation_communities(G):
    G = _graph(G)
    # NetworkX's visiting order: its greedy colouring's classes, each a set in set order.
    colouring = {}
    for node, colour in nx.coloring.greedy_color(G.graph, backend="networkx").items():
        colouring.setdefault(colour, set()).add(node)
    index = G.index
    order = [index[node] for members in colouring.values() for node in members]
    clusters = {}
    for node, label in zip(G.nodes, G.compact.semi_synchronous_labels(order)):
        clusters.setdefault(label, set()).add(node)
    return clusters.values()


def louvain_communities(G, weight="weight", resolution=1, threshold=0.0000001, max_level=None,
                        seed=None):
    partitions = louvain_partitions(G, weight, resolution, threshold, seed)
    if max_level is not None:
        if max_level <= 0:
            raise ValueError("max_level argument must be a positive integer or None")
        partitions = islice(partitions, max_level)
    return deque(partitions, maxlen=1).pop()


def louvain_partitions(G, weight="weight", resolution=1, threshold=0.0000001, seed=None):
    """NetworkX's Louvain levels; the first, which costs most, runs in the engine with
    NetworkX's visiting order and arithmetic, the smaller aggregated ones in NetworkX."""
    # Imported here: NetworkX loads this module while it is still being imported itself.
    from networkx.algorithms.community import louvain as networkx_louvain

    G = _graph(G)
    graph = G.graph
    partition = [{u} for u in graph.nodes()]
    if not any(graph._adj.values()):  # no edges
        yield partition
        return
    mod = nx.community.modularity(graph, partition, resolution=resolution, weight=weight,
                                  backend="networkx")
    # The weighted copy NetworkX works on; its adjacency order is the order of G's edges.
    weighted = graph.__class__()
    weighted.add_nodes_from(graph)
    weighted.add_weighted_edges_from(graph.edges(data=weight, default=1))
    m = weighted.size(weight="weight")
    order = list(weighted.nodes)
    seed.shuffle(order)
    level = KorvaneGraph(weighted)
    name, _ = level.column("weight", 1)
    index = level.index
    community, improvement = level.compact.networkx_louvain_level(
        [index[u] for u in order], float(resolution), name)
    groups = [set() for _ in community]
    for node, c in zip(level.nodes, community):
        groups[c].add(node)
    partition = [group for group in groups if group]
    inner_partition = [group.copy() for group in partition]
    improvement = True
    while improvement:
        yield [s.copy() for s in partition]
        new_mod = nx.community.modularity(weighted, inner_partition, resolution=resolution,
                                          weight="weight", backend="networkx")
        if new_mod - mod <= threshold:
            return
        mod = new_mod
        weighted = networkx_louvain._gen_graph(weighted, inner_partition)
        partition, inner_partition, improvement = networkx_louvain._one_level(
            weighted, m, partition, resolution, False, seed)


# ---- Spanning trees and flows ----

def minimum_spanning_edges(G, algorithm="kruskal", weight="weight", keys=True, data=True,
                           ignore_nan=False):
    G = _graph(G)
    column = _weight_name(weight)
    if column is not None:
        values = G.column_values(column, 1)
        if any(isinstance(v, float) and math.isnan(v) for v in values):
            if ignore_nan:
                raise NotImplementedError("NaN weights left out")
            return _nan_error(G, weight)
        column, _ = G.column(column, 1)
    return _tree_edges(G, G.compact.kruskal(column), data)


def _tree_edges(G, tree, data):
    adjacency = G.graph._adj
    nodes = G.nodes
    for u, v in tree:
        a, b = nodes[u], nodes[v]
        yield (a, b, adjacency[a][b]) if data else (a, b)


def _nan_error(G, weight):
    for edge in G.graph.edges(data=True):
        wt = edge[-1].get(weight, 1)
        if isinstance(wt, float) and math.isnan(wt):
            raise ValueError(f"NaN found as an edge weight. Edge {edge}")
    yield  # a generator, so the error comes with the first edge as in NetworkX


def minimum_spanning_tree(G, weight="weight", algorithm="kruskal", ignore_nan=False):
    G = _graph(G)
    edges = minimum_spanning_edges(G, algorithm, weight, data=True, ignore_nan=ignore_nan)
    tree = G.graph.__class__()
    tree.graph.update(G.graph.graph)
    tree.add_nodes_from(G.graph.nodes.items())
    tree.add_edges_from(edges)
    return tree


def maximum_flow_value(flowG, _s, _t, capacity="capacity", flow_func=None, **kwargs):
    G = _graph(flowG)
    if _s not in G:
        raise nx.NetworkXError(f"node {str(_s)} not in graph")
    if _t not in G:
        raise nx.NetworkXError(f"node {str(_t)} not in graph")
    if _s == _t:
        raise nx.NetworkXError("source and sink are the same node")
    raw = G.column_values(capacity, _INF)
    index = G.index
    sources = [i for i, neighbours in enumerate(G.graph._adj.values()) for _ in neighbours]
    targets = [index[v] for neighbours in G.graph._adj.values() for v in neighbours]
    # As NetworkX's residual network: self-loops and capacities <= 0 drop out, and a missing or
    # infinite capacity becomes three times the sum of the finite ones (1 when that is 0).
    usable = [c if (u != v and c > 0) else 0 for u, v, c in zip(sources, targets, raw)]
    big = 3 * sum(c for c in _undirected_once(G, usable) if c != _INF) or 1
    effective = [min(c, big) for c in usable]
    _check_bounded(G, sources, targets, effective, big, index[_s], index[_t])
    name = f"{capacity}/flow"
    G.compact.set_edge_numbers(name, effective)
    value = G.compact.max_flow_value(index[_s], index[_t], name)
    if set(map(type, effective)) <= _INTEGER_TYPES:
        return round(value)
    return value


def _undirected_once(G, values):
    """Each edge's value once: undirected graphs list every edge at both ends."""
    if G.is_directed():
        return values
    index = G.index
    targets = [index[v] for neighbours in G.graph._adj.values() for v in neighbours]
    sources = [i for i, neighbours in enumerate(G.graph._adj.values()) for _ in neighbours]
    return [c for u, v, c in zip(sources, targets, values) if u <= v]


def _check_bounded(G, sources, targets, capacities, big, s, t):
    infinite = {}
    for u, v, c in zip(sources, targets, capacities):
        if c == big:
            infinite.setdefault(u, []).append(v)
    seen, queue = {s}, [s]
    for u in queue:
        for v in infinite.get(u, ()):
            if v not in seen:
                if v == t:
                    raise nx.NetworkXUnbounded("Infinite capacity path, flow unbounded above.")
                seen.add(v)
                queue.append(v)


# ---- What the backend covers, and when ----

def _no_weight(arguments):
    if arguments.get("weight") is not None:
        return "weighted betweenness is left to NetworkX"
    return None


def _callable_weight(key):
    def check(arguments):
        if callable(arguments.get(key)):
            return "weight functions are left to NetworkX"
        return None
    return check


def _first_failing(*checks):
    def check(arguments):
        for c in checks:
            reason = c(arguments)
            if reason is not None:
                return reason
        return None
    return check


def _when(predicate, reason):
    return lambda arguments: reason if predicate(arguments) else None


_CAN_RUN = {
    "pagerank": _first_failing(
        _callable_weight("weight"),
        _when(lambda a: any(a[k] is not None for k in ("personalization", "nstart", "dangling")),
              "personalization, nstart and dangling are left to NetworkX")),
    "bfs_edges": _when(lambda a: a["sort_neighbors"] is not None, "sort_neighbors"),
    "bfs_tree": _when(lambda a: a["sort_neighbors"] is not None, "sort_neighbors"),
    "single_source_dijkstra_path_length": _callable_weight("weight"),
    "dijkstra_path_length": _callable_weight("weight"),
    "all_pairs_dijkstra_path_length": _callable_weight("weight"),
    "single_source_bellman_ford_path_length": _callable_weight("weight"),
    "bellman_ford_path_length": _callable_weight("weight"),
    "betweenness_centrality": _first_failing(
        _no_weight,
        _when(lambda a: a["k"] is not None or a["endpoints"], "k and endpoints")),
    "closeness_centrality": _when(lambda a: a["distance"] is not None, "weighted closeness"),
    "core_number": _when(lambda a: a["G"].is_directed() or a["G"].is_multigraph(),
                         "directed and multigraph core numbers"),
    "minimum_spanning_edges": _first_failing(
        _callable_weight("weight"),
        _when(lambda a: a["algorithm"] != "kruskal" or a["G"].is_multigraph(),
              "only Kruskal on simple graphs")),
    "minimum_spanning_tree": _first_failing(
        _callable_weight("weight"),
        _when(lambda a: a["algorithm"] != "kruskal" or a["G"].is_multigraph(),
              "only Kruskal on simple graphs")),
    "maximum_flow_value": _when(
        lambda a: a["flow_func"] is not None or a["kwargs"] or a["flowG"].is_multigraph()
        or not isinstance(a["capacity"], str), "flow functions and options"),
    "bridges": _when(lambda a: a["root"] is not None, "bridges from a root"),
    "louvain_communities": _first_failing(
        _callable_weight("weight"),
        _when(lambda a: a["G"].is_directed() or a["G"].is_multigraph(),
              "directed and multigraph Louvain")),
    "louvain_partitions": _first_failing(
        _callable_weight("weight"),
        _when(lambda a: a["G"].is_directed() or a["G"].is_multigraph(),
              "directed and multigraph Louvain")),
}

_IMPLEMENTED = {
    "pagerank", "bfs_edges", "bfs_tree", "topological_sort", "is_directed_acyclic_graph",
    "connected_components", "weakly_connected_components", "strongly_connected_components",
    "number_connected_components", "single_source_shortest_path_length",
    "all_pairs_shortest_path_length", "single_source_dijkstra_path_length",
    "dijkstra_path_length", "all_pairs_dijkstra_path_length",
    "single_source_bellman_ford_path_length", "bellman_ford_path_length",
    "betweenness_centrality", "closeness_centrality", "core_number", "articulation_points",
    "bridges", "label_propagation_communities", "louvain_communities", "louvain_partitions",
    "minimum_spanning_edges", "minimum_spanning_tree", "maximum_flow_value",
}
