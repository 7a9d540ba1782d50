"""Storage on a directory against Kùzu, in the same run: reopening in proportion to the data,
not to the history, and bytes on disk.

1. Open + count of a database holding 100,000 nodes (two properties) and 1,000,000 edges (one
   property) after a checkpoint. Goal: at or below Kùzu's time.
   The graph loads behind the opening, so the time until a query has read it all is shown too
   (open + a count of the edges by a query, which waits for the load).
2. The same after 10 rounds of updating every node's property (each round then a close).
   Goal: at or below Kùzu's time.
3. Bytes on disk per edge after the checkpoint. Goal: at or below Kùzu's.
Ingestion on a directory against in memory is wal_bench.py's first measurement.

Optional argv[1]: scale factor for every count (0.1 for a quick run). The directories go under
$KORVANE_BENCH_DIR or the system's temporary directory and are removed afterwards.
"""

import csv
import gc
import os
import random
import shutil
import sys
import tempfile
import time

import kuzu

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(100_000 * SCALE)
EDGES = int(1_000_000 * SCALE)
UPDATE_ROUNDS = 10
OPEN_ROUNDS = 5


def edge_list():
    rng = random.Random(7)
    return [(rng.randrange(NODES), rng.randrange(NODES)) for _ in range(EDGES)]


def disk_bytes(path):
    if os.path.isfile(path):
        return os.path.getsize(path) + sum(
            os.path.getsize(path + ext) for ext in (".wal", ".shadow") if os.path.exists(path + ext))
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)


def best_of(run):
    """(best wall seconds, CPU seconds of that round, counts). CPU time (all threads of this
    process) is shown too: on a shared machine it is the steadier of the two."""
    rounds = []
    for _ in range(OPEN_ROUNDS):
        gc.collect()
        start, cpu = time.perf_counter(), time.process_time()
        counts = run()
        rounds.append((time.perf_counter() - start, time.process_time() - cpu))
    wall, cpu = min(rounds)
    return wall, cpu, counts


# ---- Korvane -------------------------------------------------------------------------------------

def korvane_load(path, pairs):
    with korvane.KorvaneDB(path) as db:
        for i in range(NODES):
            db.create_node(["Person"], {"age": i % 90, "name": f"p{i}"})
        for i, (a, b) in enumerate(pairs):
            db.create_edge(a, b, "KNOWS", {"w": i})


def korvane_open_count(path):
    db = korvane.KorvaneDB.open(path)
    counts = (db.node_count, db.edge_count)
    db.close()
    return counts


def korvane_open_query(path):
    db = korvane.KorvaneDB.open(path)
    edges = db.execute("MATCH ()-[r]->() RETURN count(r)").scalar()
    db.close()
    return edges


def korvane_update(path, round_number):
    with korvane.KorvaneDB.open(path) as db:
        for i in range(NODES):
            db.set_node_property(i, "age", round_number)


# ---- Kùzu ----------------------------------------------------------------------------------------

def kuzu_load(path, pairs, csv_dir):
    os.makedirs(csv_dir, exist_ok=True)
    nodes_csv, edges_csv = os.path.join(csv_dir, "p.csv"), os.path.join(csv_dir, "k.csv")
    with open(nodes_csv, "w", newline="") as f:
        csv.writer(f).writerows((i, i % 90, f"p{i}") for i in range(NODES))
    with open(edges_csv, "w", newline="") as f:
        csv.writer(f).writerows((a, b, i) for i, (a, b) in enumerate(pairs))
    db = kuzu.Database(path)
    conn = kuzu.Connection(db)
    conn.execute("CREATE NODE TABLE Person(id INT64, age INT64, name STRING, PRIMARY KEY (id))")
    conn.execute("CREATE REL TABLE KNOWS(FROM Person TO Person, w INT64)")
    conn.execute(f'COPY Person FROM "{nodes_csv}"')
    conn.execute(f'COPY KNOWS FROM "{edges_csv}"')
    conn.execute("CHECKPOINT")
    del conn, db


def kuzu_open_count(path):
    db = kuzu.Database(path)
    conn = kuzu.Connection(db)
    nodes = conn.execute("MATCH (n) RETURN count(*)").get_next()[0]
    edges = conn.execute("MATCH ()-[r]->() RETURN count(*)").get_next()[0]
    del conn, db
    return nodes, edges


def kuzu_open_query(path):
    db = kuzu.Database(path)
    conn = kuzu.Connection(db)
    edges = conn.execute("MATCH ()-[r]->() RETURN count(*)").get_next()[0]
    del conn, db
    return edges


def kuzu_update(path, round_number):
    db = kuzu.Database(path)
    conn = kuzu.Connection(db)
    conn.execute(f"MATCH (n:Person) SET n.age = {round_number}")
    del conn, db


# ---- the run -------------------------------------------------------------------------------------

def row(name, ours, theirs, unit, goal_met):
    ratio = ours / theirs if theirs else float("inf")
    print(f"  {name:34} korvane {ours:10.4f} {unit}  kuzu {theirs:10.4f} {unit}  "
          f"ratio {ratio:6.2f}  {'met' if goal_met else 'MISSED'}")


def main():
    root = tempfile.mkdtemp(prefix="korvane_storage_bench_", dir=os.environ.get("KORVANE_BENCH_DIR"))
    try:
        pairs = edge_list()
        ours, theirs = os.path.join(root, "korvane"), os.path.join(root, "kuzu.db")
        start = time.perf_counter()
        korvane_load(ours, pairs)
        load_ours = time.perf_counter() - start
        start = time.perf_counter()
        kuzu_load(theirs, pairs, os.path.join(root, "csv"))
        load_theirs = time.perf_counter() - start
        print(f"{NODES} nodes (2 properties), {EDGES} edges (1 property); load: korvane "
              f"{load_ours:.1f} s (one call per entity), kuzu {load_theirs:.1f} s (COPY)")

        o, ocpu, oc = best_of(lambda: korvane_open_count(ours))
        t, tcpu, tc = best_of(lambda: kuzu_open_count(theirs))
        assert oc == tc == (NODES, EDGES), (oc, tc)
        row("open + count after checkpoint", o, t, "s", o <= t)
        row("  (CPU time of that round)", ocpu, tcpu, "s", ocpu <= tcpu)
        o, ocpu, oc = best_of(lambda: korvane_open_query(ours))
        t, tcpu, tc = best_of(lambda: kuzu_open_query(theirs))
        assert oc == tc == EDGES, (oc, tc)
        row("open + first query of every edge", o, t, "s", o <= t)
        row("  (CPU time of that round)", ocpu, tcpu, "s", ocpu <= tcpu)
        ob, tb = disk_bytes(ours) / EDGES, disk_bytes(theirs) / EDGES
        row("bytes on disk per edge", ob, tb, "B", ob <= tb)

        for r in range(UPDATE_ROUNDS):
            korvane_update(ours, r)
            kuzu_update(theirs, r)
        o, ocpu, oc = best_of(lambda: korvane_open_count(ours))
        t, tcpu, tc = best_of(lambda: kuzu_open_count(theirs))
        assert oc == tc == (NODES, EDGES), (oc, tc)
        row(f"open + count after {UPDATE_ROUNDS} update rounds", o, t, "s", o <= t)
        row("  (CPU time of that round)", ocpu, tcpu, "s", ocpu <= tcpu)
        ob, tb = disk_bytes(ours) / EDGES, disk_bytes(theirs) / EDGES
        row(f"bytes per edge after {UPDATE_ROUNDS} rounds", ob, tb, "B", ob <= tb)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
