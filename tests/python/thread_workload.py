"""The workload that the thread tests and the thread benchmark share: a random graph of people
with ages, and a runner that starts callables on threads and waits for all of them."""

import threading
import time

import numpy as np
import pandas as pd

import korvane


def random_graph(seed, label, edge_type, nodes=20_000, edges=200_000):
    """`nodes` nodes with `label` and an integer `age`, `edges` random edges of `edge_type`."""
    rng = np.random.default_rng(seed)
    db = korvane.KorvaneDB()
    db.import_graph(
        korvane.NodeTable(pd.DataFrame({"id": np.arange(nodes), "age": rng.integers(0, 90, nodes)}),
                          labels=[label]),
        korvane.EdgeTable(pd.DataFrame({"source": rng.integers(0, nodes, edges),
                                        "target": rng.integers(0, nodes, edges)}), type=edge_type))
    return db


def run_on_threads(targets):
    """Runs each callable on a thread of its own, all at once; returns the seconds taken."""
    threads = [threading.Thread(target=target) for target in targets]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start
