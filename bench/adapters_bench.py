"""NetworkX exchange benchmark: to_networkx and from_networkx of a 100,000-node,
1,000,000-edge graph, against NetworkX building the same graph from edge lists.

The baseline is NetworkX alone: add_nodes_from and add_edges_from on lists of (node, attrs)
and (u, v, attrs) prepared beforehand, so it carries the attributes the exchange carries
(labels and one property per node, type and one property per edge). Goal: each exchange
direction within 1.5 times the baseline of the same run.

Usage: python bench/adapters_bench.py [nodes] [edges]
"""

import gc
import random
import sys
import time

import networkx as nx

import korvane

GOAL_RATIO = 1.5


def timed(fn):
    gc.collect()
    start = time.perf_counter()
    result = fn()
    return result, time.perf_counter() - start


def edge_lists(node_count, edge_count, seed=7):
    rng = random.Random(seed)
    nodes = [(i, {"labels": ["Person"], "rank": i}) for i in range(node_count)]
    edges = [
        (rng.randrange(node_count), rng.randrange(node_count),
         {"type": "KNOWS", "weight": rng.random()})
        for _ in range(edge_count)
    ]
    return nodes, edges


def networkx_build(nodes, edges):
    graph = nx.DiGraph()
    graph.add_nodes_from(nodes)
    graph.add_edges_from(edges)
    return graph


def main():
    node_count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    edge_count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    nodes, edges = edge_lists(node_count, edge_count)
    print(f"graph: {node_count:,} nodes, {edge_count:,} edges (directed, with attributes)")

    source, baseline = timed(lambda: networkx_build(nodes, edges))
    del nodes, edges
    adapter, import_time = timed(lambda: korvane.NetworkXAdapter.from_networkx(source))
    exported, export_time = timed(adapter.to_networkx)
    assert exported.number_of_nodes() == source.number_of_nodes()
    assert exported.number_of_edges() == source.number_of_edges()

    print(f"{'networkx build from edge lists':34s} {baseline:8.3f} s")
    for name, seconds in (("from_networkx", import_time), ("to_networkx", export_time)):
        ratio = seconds / baseline
        verdict = "ok" if ratio <= GOAL_RATIO else f"over the {GOAL_RATIO}x goal"
        print(f"{name:34s} {seconds:8.3f} s  ratio {ratio:5.2f}  ({verdict})")


if __name__ == "__main__":
    main()
