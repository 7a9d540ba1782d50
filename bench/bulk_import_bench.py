"""Bulk import against Kùzu's COPY from the same DataFrames and igraph building the same
graph from lists, in one run.

100,000 nodes (id, name, age) and 1,000,000 edges (source, target, weight), smaller with a
scale argument (0.1). Each contender runs three times on a fresh database; the best time
counts. Korvane imports from the DataFrames (their conversion to Arrow included) and from
Arrow tables, in memory and into a directory with its log forced to disk.
"""

import sys
import tempfile
import time

import igraph as ig
import kuzu
import numpy as np
import pandas as pd
import pyarrow as pa

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(100_000 * SCALE)
EDGES = int(1_000_000 * SCALE)
RUNS = 3


def data():
    rng = np.random.default_rng(7)
    nodes = pd.DataFrame({
        "id": np.arange(NODES, dtype=np.int64),
        "name": pd.Series([f"person {i}" for i in range(NODES)], dtype=object),
        "age": rng.integers(0, 90, NODES),
    })
    edges = pd.DataFrame({
        "source": rng.integers(0, NODES, EDGES),
        "target": rng.integers(0, NODES, EDGES),
        "weight": rng.random(EDGES),
    })
    return nodes, edges


def best(run):
    times = []
    for _ in range(RUNS):
        times.append(run())
    return min(times)


def korvane_import(nodes, edges, path=None):
    def run():
        with tempfile.TemporaryDirectory() as tmp:
            db = korvane.KorvaneDB(f"{tmp}/db" if path else None)
            start = time.perf_counter()
            db.import_graph(korvane.NodeTable(nodes, labels=["Person"]),
                            korvane.EdgeTable(edges, type="KNOWS"))
            elapsed = time.perf_counter() - start
            assert (db.node_count, db.edge_count) == (NODES, EDGES)
            db.close()
        return elapsed

    return best(run)


def kuzu_copy(nodes, edges):
    kuzu_edges = edges.rename(columns={"source": "from", "target": "to"})

    def run():
        db = kuzu.Database(":memory:")
        conn = kuzu.Connection(db)
        conn.execute("CREATE NODE TABLE Person(id INT64, name STRING, age INT64, PRIMARY KEY(id))")
        conn.execute("CREATE REL TABLE KNOWS(FROM Person TO Person, weight DOUBLE)")
        start = time.perf_counter()
        conn.execute("COPY Person FROM nodes")
        conn.execute("COPY KNOWS FROM kuzu_edges")
        elapsed = time.perf_counter() - start
        count = conn.execute("MATCH ()-[k:KNOWS]->() RETURN count(k)").get_next()[0]
        assert count == EDGES
        return elapsed

    return best(run)


def igraph_from_lists(nodes, edges):
    pairs = list(zip(edges["source"].tolist(), edges["target"].tolist()))
    names, ages, weights = nodes["name"].tolist(), nodes["age"].tolist(), edges["weight"].tolist()

    def run():
        start = time.perf_counter()
        g = ig.Graph(n=NODES, edges=pairs, directed=True,
                     vertex_attrs={"name": names, "age": ages}, edge_attrs={"weight": weights})
        elapsed = time.perf_counter() - start
        assert g.ecount() == EDGES
        return elapsed

    return best(run)


def main():
    nodes, edges = data()
    arrow_nodes = pa.Table.from_pandas(nodes, preserve_index=False)
    arrow_edges = pa.Table.from_pandas(edges, preserve_index=False)
    results = {
        "korvane from DataFrames (memory)": korvane_import(nodes, edges),
        "korvane from Arrow (memory)": korvane_import(arrow_nodes, arrow_edges),
        "korvane from DataFrames (directory, synced log)": korvane_import(nodes, edges, path=True),
        "kuzu COPY from DataFrames (memory)": kuzu_copy(nodes, edges),
        "igraph from lists": igraph_from_lists(nodes, edges),
    }
    print(f"{NODES:,} nodes and {EDGES:,} edges with properties; best of {RUNS}")
    for name, seconds in results.items():
        print(f"  {name:50s} {seconds:7.3f} s")
    base = results["korvane from DataFrames (memory)"]
    arrow = results["korvane from Arrow (memory)"]
    for peer in ("kuzu COPY from DataFrames (memory)", "igraph from lists"):
        print(f"  {peer} / korvane from DataFrames: {results[peer] / base:.2f}x;"
              f" / korvane from Arrow: {results[peer] / arrow:.2f}x (above 1: korvane faster)")


if __name__ == "__main__":
    main()
