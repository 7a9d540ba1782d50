"""Engine work runs without the interpreter lock, so other Python threads make progress while
a query, an algorithm or an import runs; results from parallel threads stay right."""

import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import korvane
from thread_workload import random_graph, run_on_threads


@pytest.fixture(scope="module")
def big():
    return random_graph(5, "P", "K")


def progress_of_another_thread(work):
    """How often a second thread ran during work(). With a switch interval far longer than the
    call, it can only run while the call has released the interpreter lock."""
    counter, done = [0], threading.Event()

    def spin():
        while not done.is_set():
            counter[0] += 1
            time.sleep(0)

    old = sys.getswitchinterval()
    spinner = threading.Thread(target=spin)
    spinner.start()
    try:
        sys.setswitchinterval(100.0)
        time.sleep(0.01)  # let the spinner start; sleeping hands it the lock
        before = counter[0]
        work()
        during = counter[0] - before
    finally:
        sys.setswitchinterval(old)
        done.set()
        spinner.join()
    return during


QUERY = "MATCH (a:P)-[:K]->(b:P)-[:K]->(c:P) WHERE a.age > 80 RETURN count(c)"

WORK = {
    "query": lambda db: db.execute(QUERY).scalar(),
    "algorithm": lambda db: db.algorithms.pagerank(),
    "import": lambda db: korvane.KorvaneDB().import_graph(
        korvane.NodeTable(pd.DataFrame({"id": np.arange(200_000)}))),
    "transaction": lambda db: commit_transaction(korvane.KorvaneDB()),
}


def commit_transaction(db):
    tx = db.begin_transaction()
    tx.execute("UNWIND range(1, 20000) AS i INSERT (:T {i: i})")
    tx.commit()


@pytest.mark.parametrize("name", WORK)
def test_other_threads_run_while_the_engine_works(big, name):
    assert progress_of_another_thread(lambda: WORK[name](big)) > 0


def test_parallel_queries_agree_with_one_thread(big):
    expected = big.execute(QUERY).scalar()
    results = []
    run_on_threads([lambda: results.append(big.execute(QUERY).scalar())] * 4)
    assert results == [expected] * 4


def test_parallel_writers_and_readers_lose_nothing():
    db = korvane.KorvaneDB()
    errors = []

    def write(offset):
        try:
            for i in range(300):
                node = db.create_node(["W"], {"i": offset + i})
                db.set_node_property(node.id, "seen", True)
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    def read():
        for _ in range(50):
            db.execute("MATCH (n:W) RETURN count(n)").scalar()

    run_on_threads([lambda k=k: write(k * 1000) for k in range(3)] + [read] * 2)
    assert errors == []
    assert db.execute("MATCH (n:W) RETURN count(n)").scalar() == 900


def test_the_probe_sees_work_that_holds_the_lock():
    assert progress_of_another_thread(lambda: sum(range(3_000_000))) == 0
