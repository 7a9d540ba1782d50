"""Read queries and algorithms from two Python threads against one, in one run.

Queries and algorithms run without the interpreter lock, so two threads should come close to
twice the throughput of one on a machine with two free cores. Prints queries per second and
the ratio.
"""

import hashlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from thread_workload import random_graph, run_on_threads  # noqa: E402

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(20_000 * SCALE)
EDGES = int(200_000 * SCALE)
QUERY = "MATCH (a:Person)-[:KNOWS]->(b:Person) WHERE a.age > $age RETURN count(b) AS c"
CALLS = 40
RUNS = 3


def throughput(work, threads):
    per_thread = CALLS // threads
    seconds = run_on_threads([lambda: [work() for _ in range(per_thread)]] * threads)
    return per_thread * threads / seconds


def main():
    db = random_graph(3, "Person", "KNOWS", NODES, EDGES)
    block = bytes(16 << 20)
    cases = {
        "read query": lambda: db.execute(QUERY, {"age": 40}).scalar(),
        "pagerank": lambda: db.algorithms.pagerank(max_iterations=20),
        # What two threads can gain on this machine right now: hashing releases the lock too.
        "sha256 (reference)": lambda: hashlib.sha256(block).digest(),
    }
    print(f"{NODES:,} nodes, {EDGES:,} edges; {CALLS} calls per measurement, best of {RUNS}")
    for name, work in cases.items():
        work()  # warm caches (the algorithms' compact graph)
        # Best of a few runs: the machine is shared, and a busy core halves a measurement.
        one = max(throughput(work, 1) for _ in range(RUNS))
        two = max(throughput(work, 2) for _ in range(RUNS))
        print(f"  {name:18s} 1 thread {one:8.1f}/s   2 threads {two:8.1f}/s   ratio {two / one:.2f}x")


if __name__ == "__main__":
    main()
