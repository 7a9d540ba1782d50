"""Read queries and algorithms from two Python threads against one, in one run.

Queries and algorithms run without the interpreter lock, so two threads should come close to
twice the throughput of one on a machine with two free cores. Prints queries per second and
the ratio.
"""

import sys
import threading
import time

import numpy as np
import pandas as pd

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(20_000 * SCALE)
EDGES = int(200_000 * SCALE)
QUERY = "MATCH (a:Person)-[:KNOWS]->(b:Person) WHERE a.age > $age RETURN count(b) AS c"
CALLS = 40
RUNS = 3


def build():
    rng = np.random.default_rng(3)
    db = korvane.KorvaneDB()
    db.import_graph(
        korvane.NodeTable(pd.DataFrame({"id": np.arange(NODES), "age": rng.integers(0, 90, NODES)}),
                          labels=["Person"]),
        korvane.EdgeTable(pd.DataFrame({"source": rng.integers(0, NODES, EDGES),
                                        "target": rng.integers(0, NODES, EDGES)}), type="KNOWS"))
    return db


def throughput(work, threads):
    per_thread = CALLS // threads
    workers = [threading.Thread(target=lambda: [work() for _ in range(per_thread)])
               for _ in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return per_thread * threads / (time.perf_counter() - start)


def main():
    db = build()
    cases = {
        "read query": lambda: db.execute(QUERY, {"age": 40}).scalar(),
        "pagerank": lambda: db.algorithms.pagerank(max_iterations=20),
    }
    print(f"{NODES:,} nodes, {EDGES:,} edges; {CALLS} calls per measurement, best of {RUNS}")
    for name, work in cases.items():
        work()  # warm caches (the algorithms' compact graph)
        # Best of a few runs: the machine is shared, and a busy core halves a measurement.
        one = max(throughput(work, 1) for _ in range(RUNS))
        two = max(throughput(work, 2) for _ in range(RUNS))
        print(f"  {name:12s} 1 thread {one:8.1f}/s   2 threads {two:8.1f}/s   ratio {two / one:.2f}x")


if __name__ == "__main__":
    main()
