"""NetworkX's functions with and without the korvane backend, conversion included.

`nx.f(G)` against `nx.f(G, backend="korvane")` on the algorithm benchmark graph (100,000 nodes,
1,000,000 random directed edges with a "weight"; its undirected simple version for the
functions defined on undirected graphs; a DAG made of its forward edges), and on a graph of
1,000 nodes and 10,000 edges for the all-pairs functions and the centralities, which NetworkX
cannot run on the large one in reasonable time. Caching of converted graphs is off, so every
backend call converts G; each function is timed once.

Run: PYTHONPATH=build/package python bench/networkx_backend_bench.py [--scale 0.1]
"""

import argparse
import random
import sys
import time

import networkx as nx

import korvane.networkx_backend  # noqa: F401  (fails early when the backend is missing)


def graphs(n, m, seed):
    rng = random.Random(seed)
    directed = nx.DiGraph()
    directed.add_nodes_from(range(n))
    for _ in range(m):
        u, v = rng.randrange(n), rng.randrange(n)
        directed.add_edge(u, v, weight=rng.randint(1, 10))
    undirected = nx.Graph(directed)
    undirected.remove_edges_from(list(nx.selfloop_edges(undirected)))
    dag = nx.DiGraph()
    dag.add_nodes_from(range(n))
    dag.add_edges_from((u, v) for u, v in directed.edges() if u < v)
    return directed, undirected, dag


def consume(result):
    """Generators are run to the end, so both sides do all their work."""
    if isinstance(result, (dict, int, float, bool, nx.Graph)):
        return result
    return list(result)


def cases(big, small):
    d, u, dag = big
    sd, su, _ = small
    far = max(d) // 2
    yield "pagerank", nx.pagerank, (d,), {}
    yield "bfs_edges", nx.bfs_edges, (d, 0), {}
    yield "bfs_tree", nx.bfs_tree, (d, 0), {}
    yield "connected_components", nx.connected_components, (u,), {}
    yield "weakly_connected_components", nx.weakly_connected_components, (d,), {}
    yield "strongly_connected_components", nx.strongly_connected_components, (d,), {}
    yield "single_source_shortest_path_length", nx.single_source_shortest_path_length, (d, 0), {}
    yield "single_source_dijkstra_path_length", nx.single_source_dijkstra_path_length, (d, 0), {}
    yield "dijkstra_path_length", nx.dijkstra_path_length, (d, 0, far), {}
    yield ("single_source_bellman_ford_path_length", nx.single_source_bellman_ford_path_length,
           (d, 0), {})
    yield "bellman_ford_path_length", nx.bellman_ford_path_length, (d, 0, far), {}
    yield "core_number", nx.core_number, (u,), {}
    yield "minimum_spanning_tree", nx.minimum_spanning_tree, (u,), {}
    yield "minimum_spanning_edges", nx.minimum_spanning_edges, (u,), {}
    yield "maximum_flow_value", nx.maximum_flow_value, (d, 0, far), {"capacity": "weight"}
    yield "topological_sort", nx.topological_sort, (dag,), {}
    yield "is_directed_acyclic_graph", nx.is_directed_acyclic_graph, (dag,), {}
    yield "articulation_points", nx.articulation_points, (u,), {}
    yield "bridges", nx.bridges, (u,), {}
    yield "label_propagation_communities", nx.community.label_propagation_communities, (u,), {}
    yield "all_pairs_shortest_path_length (small)", nx.all_pairs_shortest_path_length, (sd,), {}
    yield "all_pairs_dijkstra_path_length (small)", nx.all_pairs_dijkstra_path_length, (sd,), {}
    yield "betweenness_centrality (small)", nx.betweenness_centrality, (sd,), {}
    yield "betweenness_centrality undirected (small)", nx.betweenness_centrality, (su,), {}
    yield "closeness_centrality (small)", nx.closeness_centrality, (sd,), {}


def timed(fn, args, kwargs):
    start = time.perf_counter()
    result = consume(fn(*args, **kwargs))
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0, help="fraction of the large graph")
    args = parser.parse_args()
    nx.config.cache_converted_graphs = False
    n, m = int(100_000 * args.scale), int(1_000_000 * args.scale)
    big = graphs(n, m, seed=7)
    small = graphs(1_000, 10_000, seed=11)
    print(f"large graph {n:,} nodes / {big[0].number_of_edges():,} edges; "
          f"small graph 1,000 / {small[0].number_of_edges():,}")
    print(f"{'function':<44}{'networkx':>11}{'korvane':>11}{'ratio':>8}")
    ratios = []
    for name, fn, call_args, kwargs in cases(big, small):
        nx_time, _ = timed(fn, call_args, kwargs)
        kv_time, _ = timed(fn, call_args, dict(kwargs, backend="korvane"))
        ratios.append(nx_time / kv_time)
        print(f"{name:<44}{nx_time * 1000:>9.0f}ms{kv_time * 1000:>9.0f}ms{ratios[-1]:>7.1f}x",
              flush=True)
    print("ratio = NetworkX time / time through the korvane backend, conversion included "
          "(above 1: the backend is faster)")
    print(f"lowest ratio {min(ratios):.1f}x, highest {max(ratios):.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
