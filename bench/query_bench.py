"""GQL queries against Kùzu on the same generated graph, in one run.

100,000 Person nodes with age and city, 1,000,000 KNOWS edges (scaled by argv[1]).
Prints each query's best time over a few runs and the ratio Korvane / Kùzu.
"""

import random
import shutil
import sys
import tempfile
import time

import kuzu

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
PEOPLE = int(100_000 * SCALE)
KNOWS = int(1_000_000 * SCALE)
CITIES = ["Lisbon", "Oslo", "Quito", "Lagos", "Hanoi", "Perth", "Lima", "Riga"]
RUNS = 5

QUERIES = {
    "Q1 filter count": (
        "MATCH (n:Person) WHERE n.age > 30 RETURN count(n)",
        "MATCH (n:Person) WHERE n.age > 30 RETURN count(n)"),
    "Q2 one hop": (
        "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(b)",
        "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(b)"),
    "Q3 two hops": (
        "MATCH (a:Person)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE a.age < 20 RETURN count(c)",
        # Korvane matches each edge at most once per row; Kuzu follows a self-loop twice
        # unless told not to.
        "MATCH (a:Person)-[r1:KNOWS]->(b)-[r2:KNOWS]->(c) WHERE a.age < 20 AND id(r1) <> id(r2) "
        "RETURN count(c)"),
    "Q4 group by": (
        "MATCH (n:Person) RETURN n.city, count(n)",
        "MATCH (n:Person) RETURN n.city, count(n)"),
    "Q5 top 10": (
        "MATCH (n:Person) RETURN n.age ORDER BY n.age DESC LIMIT 10",
        "MATCH (n:Person) RETURN n.age ORDER BY n.age DESC LIMIT 10"),
}


def generate():
    rng = random.Random(11)
    people = [(i, rng.randrange(1, 90), rng.choice(CITIES)) for i in range(PEOPLE)]
    knows = [(rng.randrange(PEOPLE), rng.randrange(PEOPLE)) for _ in range(KNOWS)]
    return people, knows


def load_korvane(people, knows):
    db = korvane.KorvaneDB()
    for _, age, city in people:
        db.create_node(["Person"], {"age": age, "city": city})
    for a, b in knows:
        db.create_edge(a, b, "KNOWS")
    return db


def load_kuzu(people, knows, directory):
    db = kuzu.Database(directory)
    conn = kuzu.Connection(db)
    conn.execute("CREATE NODE TABLE Person(id INT64, age INT64, city STRING, PRIMARY KEY (id))")
    conn.execute("CREATE REL TABLE KNOWS(FROM Person TO Person)")
    import csv
    import os
    nodes_csv = os.path.join(directory + "_csv", "people.csv")
    edges_csv = os.path.join(directory + "_csv", "knows.csv")
    os.makedirs(os.path.dirname(nodes_csv), exist_ok=True)
    with open(nodes_csv, "w", newline="") as f:
        csv.writer(f).writerows(people)
    with open(edges_csv, "w", newline="") as f:
        csv.writer(f).writerows(knows)
    conn.execute(f'COPY Person FROM "{nodes_csv}"')
    conn.execute(f'COPY KNOWS FROM "{edges_csv}"')
    return db, conn


def best_time(run):
    best = float("inf")
    result = None
    for _ in range(RUNS):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    people, knows = generate()
    db = load_korvane(people, knows)
    workdir = tempfile.mkdtemp()
    try:
        _, conn = load_kuzu(people, knows, workdir + "/kuzu")
        print(f"graph: {PEOPLE} Person nodes, {KNOWS} KNOWS edges; best of {RUNS}")
        print(f"{'query':18}{'korvane':>12}{'kuzu':>12}{'ratio':>8}")
        for name, (ours, theirs) in QUERIES.items():
            k_time, k_rows = best_time(lambda: db.execute(ours).to_list())
            z_time, z_rows = best_time(lambda: conn.execute(theirs).get_all())
            print(f"{name:18}{k_time * 1e3:10.2f}ms{z_time * 1e3:10.2f}ms{k_time / z_time:8.2f}")
            if name != "Q4 group by":
                assert [list(r.values()) for r in k_rows] == [list(r) for r in z_rows], name
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
