"""Ingestion through the Python API against NetworkX's DiGraph, in one run.

1,000,000 nodes with two properties and 1,000,000 edges with one property (smaller with
KORVANE_BENCH_SCALE=0.1). Prints per-call costs, the ratio, and resident memory per entity.
"""

import gc
import os
import random
import sys
import time

import networkx as nx

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(1_000_000 * SCALE)
EDGES = int(1_000_000 * SCALE)


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def edge_list():
    rng = random.Random(7)
    return [(rng.randrange(NODES), rng.randrange(NODES)) for _ in range(EDGES)]


def korvane_ingest(pairs, with_properties=True):
    db = korvane.KorvaneDB()
    base = rss_bytes()
    start = time.perf_counter()
    if with_properties:
        for i in range(NODES):
            db.create_node(["Person"], {"age": i % 90, "name": "p"})
    else:
        for i in range(NODES):
            db.create_node(["Person"])
    node_time = time.perf_counter() - start
    node_rss = rss_bytes()
    start = time.perf_counter()
    if with_properties:
        for i, (a, b) in enumerate(pairs):
            db.create_edge(a, b, "KNOWS", {"w": i})
    else:
        for a, b in pairs:
            db.create_edge(a, b, "KNOWS")
    edge_time = time.perf_counter() - start
    edge_rss = rss_bytes()
    return db, node_time, edge_time, (node_rss - base) / NODES, (edge_rss - node_rss) / EDGES


def networkx_ingest(pairs):
    g = nx.DiGraph()
    start = time.perf_counter()
    for i in range(NODES):
        g.add_node(i, labels=["Person"], age=i % 90, name="p")
    node_time = time.perf_counter() - start
    start = time.perf_counter()
    for i, (a, b) in enumerate(pairs):
        g.add_edge(a, b, type="KNOWS", w=i)
    edge_time = time.perf_counter() - start
    return g, node_time, edge_time


def main():
    pairs = edge_list()
    gc.collect()
    # Bare first, on a heap that has not yet been grown and freed, so the growth it shows is
    # the store's own.
    bare, _, _, bare_node_bytes, bare_edge_bytes = korvane_ingest(pairs, with_properties=False)
    del bare
    gc.collect()
    db, k_nodes, k_edges, node_bytes, edge_bytes = korvane_ingest(pairs)
    del db
    gc.collect()
    g, n_nodes, n_edges = networkx_ingest(pairs)
    del g
    print(f"ingest {NODES} nodes, {EDGES} edges")
    print(f"{'':14}{'korvane':>12}{'networkx':>12}{'ratio':>8}")
    for name, k, n, count in (("add node", k_nodes, n_nodes, NODES),
                              ("add edge", k_edges, n_edges, EDGES)):
        print(f"{name:14}{k / count * 1e6:10.2f}us{n / count * 1e6:10.2f}us{k / n:8.2f}")
    print(f"memory per node: {bare_node_bytes:.0f} B bare; with 2 properties {node_bytes:.0f} B")
    print(f"memory per edge: {bare_edge_bytes:.0f} B bare; with 1 property {edge_bytes:.0f} B")
    print("(with properties: measured after the bare run, on a heap that reuses its memory)")


if __name__ == "__main__":
    main()
