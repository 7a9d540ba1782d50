"""Indexes and seeks against Kùzu, in one run.

Part 1 (argv[1] scales it): N = 1,000,000 Person nodes with a distinct integer `key`. Times a
point lookup by `key` through a scan and through an index (and Kùzu's primary-key lookup),
the index build, and the index's memory per entry.
Part 2: the query shapes that trailed Kùzu on 100,000 Person and 1,000,000 KNOWS edges with a
weight `w` (scaled by argv[2]). Prints best-of times and ratios Korvane / Kùzu; the edge
property filter runs again once Korvane has an index on KNOWS.w (Kùzu has no secondary
index on edge properties, so it scans as before).
"""

import csv
import os
import random
import shutil
import sys
import tempfile
import time

import kuzu

import korvane

LOOKUP_SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
SHAPE_SCALE = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
NODES = int(1_000_000 * LOOKUP_SCALE)
PEOPLE = int(100_000 * SHAPE_SCALE)
KNOWS = int(1_000_000 * SHAPE_SCALE)
CITIES = ["Lisbon", "Oslo", "Quito", "Lagos", "Hanoi", "Perth", "Lima", "Riga"]
RUNS = 5

SHAPES = {
    "edge property filter": "MATCH (a:Person)-[k:KNOWS]->(b) WHERE k.w > 9.5 RETURN count(k)",
    "aggregates per group": "MATCH (n:Person) RETURN n.city, avg(n.age), min(n.age), max(n.age)",
    "neighbours of one node": "MATCH (a:Person)-[:KNOWS]->(b) WHERE id(a) = 5 RETURN b.age",
    "DISTINCT of two columns": "MATCH (n:Person) RETURN DISTINCT n.city, n.age",
}
KUZU_SHAPES = dict(SHAPES)
KUZU_SHAPES["neighbours of one node"] = (
    "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.id = 5 RETURN b.age")


def best_time(run, runs=RUNS):
    best, result = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def write_csv(path, rows):
    with open(path, "w", newline="") as f:
        csv.writer(f).writerows(rows)


def lookups(workdir):
    rng = random.Random(5)
    keys = list(range(NODES))
    rng.shuffle(keys)
    db = korvane.KorvaneDB()
    for key in keys:
        db.create_node(["Person"], {"key": key, "age": key % 90})
    probe = keys[NODES // 2]
    query = "MATCH (n:Person) WHERE n.key = $k RETURN n.age"
    scan_time, scan_rows = best_time(lambda: db.execute(query, {"k": probe}).to_list(), 3)
    build_time, _ = best_time(lambda: db.execute("CREATE INDEX key_index FOR (n:Person) ON (n.key)"), 1)
    assert any("IndexSeek" in r["operator"] for r in db.execute("EXPLAIN " + query, {"k": probe}).to_list())
    seek_time, seek_rows = best_time(lambda: db.execute(query, {"k": probe}).to_list(), 50)
    assert scan_rows == seek_rows == [{"n.age": probe % 90}]
    info = db.execute("SHOW INDEXES").to_list()[0]
    bytes_per_entry = info["memory_bytes"] / max(1, info["entries"])

    conn = kuzu.Connection(kuzu.Database(os.path.join(workdir, "lookup")))
    conn.execute("CREATE NODE TABLE Person(key INT64, age INT64, PRIMARY KEY (key))")
    path = os.path.join(workdir, "lookup.csv")
    write_csv(path, [(k, k % 90) for k in keys])
    conn.execute(f'COPY Person FROM "{path}"')
    kuzu_query = "MATCH (n:Person) WHERE n.key = $k RETURN n.age"
    kuzu_time, _ = best_time(lambda: conn.execute(kuzu_query, {"k": probe}).get_all(), 50)

    print(f"point lookup on {NODES} nodes")
    print(f"  scan {scan_time * 1e3:.2f}ms, index seek {seek_time * 1e3:.3f}ms: "
          f"scan / seek = {scan_time / seek_time:.0f}x")
    print(f"  kuzu primary-key lookup {kuzu_time * 1e3:.3f}ms: seek / kuzu = {seek_time / kuzu_time:.2f}")
    print(f"  index build {build_time * 1e3:.0f}ms, {bytes_per_entry:.0f} bytes per entry")
    db.close()


def shapes(workdir):
    rng = random.Random(11)
    people = [(i, rng.randrange(1, 90), rng.choice(CITIES)) for i in range(PEOPLE)]
    knows = [(rng.randrange(PEOPLE), rng.randrange(PEOPLE), round(rng.uniform(0, 10), 3))
             for _ in range(KNOWS)]
    db = korvane.KorvaneDB()
    for _, age, city in people:
        db.create_node(["Person"], {"age": age, "city": city})
    for a, b, w in knows:
        db.create_edge(a, b, "KNOWS", {"w": w})
    conn = kuzu.Connection(kuzu.Database(os.path.join(workdir, "shapes")))
    conn.execute("CREATE NODE TABLE Person(id INT64, age INT64, city STRING, PRIMARY KEY (id))")
    conn.execute("CREATE REL TABLE KNOWS(FROM Person TO Person, w DOUBLE)")
    write_csv(os.path.join(workdir, "people.csv"), people)
    write_csv(os.path.join(workdir, "knows.csv"), knows)
    conn.execute(f'COPY Person FROM "{os.path.join(workdir, "people.csv")}"')
    conn.execute(f'COPY KNOWS FROM "{os.path.join(workdir, "knows.csv")}"')
    print(f"query shapes on {PEOPLE} Person, {KNOWS} KNOWS; best of {RUNS}")
    print(f"  {'shape':26}{'korvane':>12}{'kuzu':>12}{'ratio':>8}")
    for name, ours in SHAPES.items():
        compare(name, db, ours, conn, KUZU_SHAPES[name])
    db.execute("CREATE INDEX knows_w FOR ()-[k:KNOWS]-() ON (k.w)")
    query = SHAPES["edge property filter"]
    assert any("EdgeIndexSeek" in r["operator"] for r in db.execute("EXPLAIN " + query).to_list())
    compare("  with an index on w", db, query, conn, KUZU_SHAPES["edge property filter"])
    db.close()


def compare(name, db, ours, conn, theirs):
    k_time, k_rows = best_time(lambda: db.execute(ours).to_list())
    z_time, z_rows = best_time(lambda: conn.execute(theirs).get_all())
    assert len(k_rows) == len(z_rows), name
    print(f"  {name:26}{k_time * 1e3:10.2f}ms{z_time * 1e3:10.2f}ms{k_time / z_time:8.2f}")


def main():
    workdir = tempfile.mkdtemp()
    try:
        lookups(workdir)
        shapes(workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
