"""Path queries against Kùzu on the same generated graph, in one run.

100,000 Person nodes and 1,000,000 KNOWS edges (scaled by argv[1], read by query_bench): a bounded walk feeding
count(DISTINCT), shortest paths between 100 random pairs, a fixed two-edge walk feeding
count(), and a five-hop walk feeding count(DISTINCT), which only a search that keeps each end
node once answers in time; then every walk of up to four edges counted, and the end nodes of
undirected walks and of walks of two to four edges. Prints each workload's best time over a few runs and the ratio Korvane / Kùzu.
"""

import random
import shutil
import tempfile
import time

import kuzu

import korvane
from query_bench import generate, load_korvane, load_kuzu

RUNS = 3
SOURCES = 20
PAIRS = 100
FAR_SOURCES = 3

WALK = ("MATCH (a:Person)-[:KNOWS*1..3]->(b) WHERE id(a) = $s RETURN count(DISTINCT b)",
        "MATCH (a:Person)-[:KNOWS*1..3]->(b) WHERE a.id = $s RETURN count(DISTINCT b)")
SHORTEST = ("MATCH p = shortestPath((a)-[:KNOWS*]->(b)) WHERE id(a) = $s AND id(b) = $t "
            "RETURN length(p)",
            "MATCH p = (a:Person)-[:KNOWS* SHORTEST 1..30]->(b:Person) "
            "WHERE a.id = $s AND b.id = $t RETURN length(p)")
# Five hops reach most of the graph: enumerating the walks costs about degree^5 per source,
# while only the distinct end nodes are asked for.
FAR = ("MATCH (a:Person)-[:KNOWS*1..5]->(b) WHERE id(a) = $s RETURN count(DISTINCT b)",
       "MATCH (a:Person)-[:KNOWS*1..5]->(b) WHERE a.id = $s RETURN count(DISTINCT b)")
TWO = ("MATCH (a)-[:KNOWS*2]->(c) WHERE id(a) = $s RETURN count(c)",
       "MATCH (a:Person)-[:KNOWS*2..2]->(c) WHERE a.id = $s RETURN count(c)")
# Every walk counted (Kuzu's TRAIL: no edge twice, as here), so no end-node search helps.
COUNTED = ("MATCH (a:Person)-[:KNOWS*1..4]->(b) WHERE id(a) = $s RETURN count(*)",
           "MATCH (a:Person)-[:KNOWS* TRAIL 1..4]->(b) WHERE a.id = $s RETURN count(*)")
# End nodes of undirected walks, and of walks of at least two edges.
UNDIRECTED = ("MATCH (a:Person)-[:KNOWS*1..3]-(b) WHERE id(a) = $s RETURN count(DISTINCT b)",
              "MATCH (a:Person)-[:KNOWS* TRAIL 1..3]-(b) WHERE a.id = $s RETURN count(DISTINCT b)")
AT_LEAST_TWO = ("MATCH (a:Person)-[:KNOWS*2..4]->(b) WHERE id(a) = $s RETURN count(DISTINCT b)",
                "MATCH (a:Person)-[:KNOWS* TRAIL 2..4]->(b) WHERE a.id = $s "
                "RETURN count(DISTINCT b)")


def best_time(run):
    best = float("inf")
    result = None
    for _ in range(RUNS):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def run_all(execute, query, parameters):
    return [[list(row) for row in execute(query, p)] for p in parameters]


# The same six-hop question asked so that only the end nodes matter, and so that every walk
# is counted too (which forces the walks to be enumerated): Korvane against itself.
SEARCHED = "MATCH (a:Person)-[:KNOWS*1..6]->(b) WHERE id(a) = $s RETURN count(DISTINCT b) AS d"
ENUMERATED = ("MATCH (a:Person)-[:KNOWS*1..6]->(b) WHERE id(a) = $s "
              "RETURN count(DISTINCT b) AS d, count(b) AS w")


def compare_search_with_enumeration(ours, source):
    searched, rows = best_time(lambda: run_all(ours, SEARCHED, [source]))
    enumerated, both = best_time(lambda: run_all(ours, ENUMERATED, [source]))
    (distinct,), = rows[0]
    (same, walks), = both[0]
    assert distinct == same
    print(f"end nodes of 1..6 walks: searched {searched * 1e3:.2f}ms, enumerated "
          f"{enumerated * 1e3:.2f}ms ({walks} walks to {distinct} nodes), "
          f"ratio {searched / enumerated:.3f}")


def main():
    people, knows = generate()
    db = load_korvane(people, knows)
    workdir = tempfile.mkdtemp()
    try:
        _, conn = load_kuzu(people, knows, workdir + "/kuzu")
        rng = random.Random(5)
        n = len(people)
        sources = [{"s": rng.randrange(n)} for _ in range(SOURCES)]
        pairs = [{"s": rng.randrange(n), "t": rng.randrange(n)} for _ in range(PAIRS)]
        ours = lambda q, p: [r.values() for r in db.execute(q, p).to_list()]
        theirs = lambda q, p: conn.execute(q, p).get_all()
        print(f"graph: {n} Person nodes, {len(knows)} KNOWS edges; best of {RUNS}")
        print(f"{'workload':28}{'korvane':>12}{'kuzu':>12}{'ratio':>8}")
        for name, (mine, kuzus), params in [
                (f"walk 1..3 x{SOURCES}", WALK, sources),
                (f"shortest path x{PAIRS}", SHORTEST, pairs),
                (f"two edges x{SOURCES}", TWO, sources),
                (f"walk 1..5 distinct x{FAR_SOURCES}", FAR, sources[:FAR_SOURCES]),
                (f"walks 1..4 counted x{SOURCES}", COUNTED, sources),
                (f"undirected 1..3 distinct x{FAR_SOURCES}", UNDIRECTED, sources[:FAR_SOURCES]),
                (f"walk 2..4 distinct x{FAR_SOURCES}", AT_LEAST_TWO, sources[:FAR_SOURCES])]:
            k_time, k_rows = best_time(lambda: run_all(ours, mine, params))
            z_time, z_rows = best_time(lambda: run_all(theirs, kuzus, params))
            print(f"{name:28}{k_time * 1e3:10.2f}ms{z_time * 1e3:10.2f}ms{k_time / z_time:8.2f}")
            assert k_rows == z_rows, name
        compare_search_with_enumeration(ours, sources[0])
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
