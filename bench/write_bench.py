"""Writing queries against Kùzu, in one run: bulk CREATE from a parameter list, bulk edge
creation by key, SET over every node, a selective DETACH DELETE, multi-pattern CREATE by
statement size, and the per-statement cost of a growing transaction.

Each workload runs on a fresh in-memory database of each system; times are wall clock for the
statement (parameters included). Scale with argv[1] (1.0: 100,000 nodes). The edge workload
uses argv[2] edges (default 1,000): Kùzu 0.11's UNWIND + MATCH by primary key costs it about
27 ms per edge (27 s for 1,000 edges), so 100,000 edges would not finish in a benchmark run.

Korvane has no property index yet, so the edge workload looks people up by node id, which its
planner turns into direct reads (`MATCH (a) WHERE id(a) = e.s`); the people are created first
in id order, so id(a) equals a.id. Kùzu uses its primary key on Person.id.
"""

import random
import sys
import time

import kuzu

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
PEOPLE = int(100_000 * SCALE)
EDGES = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000
PATTERN_COUNTS = [1, 100, 1_000, 10_000]
TX_SIZES = [100, 4_000, 16_000]

CREATE_PEOPLE = "UNWIND $rows AS r CREATE (:Person {id: r.id, age: r.age})"
KUZU_EDGES = ("UNWIND $edges AS e MATCH (a:Person {id: e.s}), (b:Person {id: e.t}) "
              "CREATE (a)-[:KNOWS]->(b)")
KORVANE_EDGES = ("UNWIND $edges AS e MATCH (a) WHERE id(a) = e.s MATCH (b) WHERE id(b) = e.t "
                 "CREATE (a)-[:KNOWS]->(b)")
SET_FLAG = "MATCH (n:Person) SET n.flag = n.age > 30"
DELETE_YOUNG = "MATCH (n:Person) WHERE n.age < 10 DETACH DELETE n"


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def attempt(name, work):
    """Runs one workload; a statement this build does not support yet is reported, not fatal."""
    try:
        work()
    except RuntimeError as error:
        print(f"{name}: not run ({error})")


def data():
    rng = random.Random(7)
    rows = [{"id": i, "age": rng.randrange(0, 90)} for i in range(PEOPLE)]
    edges = [{"s": rng.randrange(PEOPLE), "t": rng.randrange(PEOPLE)} for _ in range(EDGES)]
    return rows, edges


def kuzu_db():
    conn = kuzu.Connection(kuzu.Database())
    conn.execute("CREATE NODE TABLE Person(id INT64, age INT64, flag BOOLEAN, PRIMARY KEY (id))")
    conn.execute("CREATE REL TABLE KNOWS(FROM Person TO Person)")
    conn.execute("CREATE NODE TABLE P(id SERIAL, x INT64, PRIMARY KEY (id))")
    return conn


def bulk_workloads(rows, edges):
    """(name, korvane seconds, kuzu seconds) of the four bulk statements, run in order."""
    ours, theirs = korvane.KorvaneDB(), kuzu_db()
    steps = [
        ("UNWIND CREATE nodes", lambda: ours.execute(CREATE_PEOPLE, {"rows": rows}),
         lambda: theirs.execute(CREATE_PEOPLE, {"rows": rows})),
        ("UNWIND MATCH CREATE edges", lambda: ours.execute(KORVANE_EDGES, {"edges": edges}),
         lambda: theirs.execute(KUZU_EDGES, {"edges": edges})),
        ("MATCH SET flag", lambda: ours.execute(SET_FLAG), lambda: theirs.execute(SET_FLAG)),
        ("MATCH WHERE DETACH DELETE", lambda: ours.execute(DELETE_YOUNG),
         lambda: theirs.execute(DELETE_YOUNG)),
    ]
    results = [(name, timed(mine), timed(peer)) for name, mine, peer in steps]
    counts = (ours.node_count, ours.edge_count)
    theirs_nodes = theirs.execute("MATCH (n:Person) RETURN count(n)").get_next()[0]
    theirs_edges = theirs.execute("MATCH ()-[r:KNOWS]->() RETURN count(r)").get_next()[0]
    assert counts == (theirs_nodes, theirs_edges), (counts, theirs_nodes, theirs_edges)
    ours.close()
    print(f"{'bulk statement':30}{'korvane s':>11}{'kuzu s':>9}{'ratio':>8}")
    for name, k, z in results:
        print(f"{name:30}{k:11.3f}{z:9.3f}{k / z:8.2f}")


def multi_pattern(count):
    text = "CREATE " + ", ".join(f"(:P {{x: {i}}})" for i in range(count))
    ours, theirs = korvane.KorvaneDB(), kuzu_db()
    return timed(lambda: ours.execute(text)), timed(lambda: theirs.execute(text))


def transaction_cost(size):
    """Seconds per statement of a transaction of `size` one-node CREATE statements."""
    ours, theirs = korvane.KorvaneDB(), kuzu_db()

    def mine():
        tx = ours.begin_transaction()
        for i in range(size):
            tx.execute("CREATE (:P {x: $x})", {"x": i})
        tx.commit()

    def peer():
        theirs.execute("BEGIN TRANSACTION")
        for i in range(size):
            theirs.execute("CREATE (:P {x: $x})", {"x": i})
        theirs.execute("COMMIT")

    return timed(mine) / size, timed(peer) / size


def multi_pattern_table():
    print(f"\n{'multi-pattern CREATE':30}{'korvane us/node':>16}{'kuzu us/node':>14}{'ratio':>8}")
    for count in PATTERN_COUNTS:
        k, z = multi_pattern(count)
        print(f"{str(count) + ' patterns':30}{k / count * 1e6:16.1f}{z / count * 1e6:14.1f}"
              f"{k / z:8.2f}")


def transaction_table():
    print(f"\n{'transaction of N statements':30}{'korvane ms/st':>14}{'kuzu ms/st':>12}{'ratio':>8}")
    for size in TX_SIZES:
        k, z = transaction_cost(size)
        print(f"{str(size) + ' statements':30}{k * 1e3:14.3f}{z * 1e3:12.3f}{k / z:8.2f}")


def main():
    rows, edges = data()
    attempt("bulk statements", lambda: bulk_workloads(rows, edges))
    attempt("multi-pattern CREATE", multi_pattern_table)
    attempt("transactions", transaction_table)


if __name__ == "__main__":
    main()
