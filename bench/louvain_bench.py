"""Louvain and Leiden: time and modularity side by side with igraph and NetworkX.

Two graphs, read as undirected: the algorithm benchmark graph (100,000 nodes, 1,000,000 random
edges) and a graph with planted communities (100 groups of 1,000 nodes, about 1,000,000 edges,
a tenth of each node's edges leaving its group). Korvane's times include the snapshot build (the
first call after a commit). NetworkX is slow here, so it runs on a 200,000-edge sample of each
graph and Korvane is timed on that sample too. Modularity is computed the same way for all.

Run: PYTHONPATH=build/package python bench/louvain_bench.py [--scale 0.1]
"""

import argparse
import random
import sys
import time

import korvane
import networkx as nx

try:
    import igraph as ig
except ImportError:  # pragma: no cover - reported as missing
    ig = None


def random_graph(n, m, rng):
    return n, [(rng.randrange(n), rng.randrange(n)) for _ in range(m)]


def planted_graph(groups, size, m, outside, rng):
    n = groups * size
    edges = []
    for _ in range(m):
        u = rng.randrange(n)
        if rng.random() < outside:
            v = rng.randrange(n)
        else:
            v = (u // size) * size + rng.randrange(size)
        edges.append((u, v))
    return n, edges


def load(n, edges):
    db = korvane.KorvaneDB()
    for _ in range(n):
        db.create_node(["N"])
    for u, v in edges:
        db.create_edge(u, v, "E", {})
    return db


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def modularity(graph, membership):
    """Newman's modularity on the undirected multigraph, through igraph when present."""
    if ig:
        return graph.modularity(membership)
    return float("nan")


def korvane_runs(db, touch):
    for method in ["single_level", "multilevel", "leiden"]:
        touch()
        seconds, result = timed(lambda: db.algorithms.louvain(method=method))
        membership = [result["communities"][i] for i in range(len(result["communities"]))]
        yield f"korvane {method}", seconds, membership, result["num_communities"]


def peer_runs(n, edges):
    if not ig:
        return
    graph = ig.Graph(n=n, edges=edges, directed=False)
    seconds, clustering = timed(lambda: graph.community_multilevel())
    yield "igraph multilevel", seconds, clustering.membership, len(clustering)
    seconds, clustering = timed(
        lambda: graph.community_leiden(objective_function="modularity", n_iterations=-1))
    yield "igraph leiden", seconds, clustering.membership, len(clustering)


def networkx_run(n, edges):
    graph = nx.MultiGraph()
    graph.add_nodes_from(range(n))
    graph.add_edges_from(edges)
    seconds, communities = timed(lambda: nx.community.louvain_communities(graph, seed=1))
    membership = [0] * n
    for number, members in enumerate(communities):
        for node in members:
            membership[node] = number
    yield "networkx louvain", seconds, membership, len(communities)


def report(title, n, edges, with_networkx):
    print(f"== {title}: {n:,} nodes, {len(edges):,} edges")
    db = load(n, edges)
    counter = [0]

    def touch():
        counter[0] += 1
        db.set_node_property(0, "bench", counter[0])

    ig_graph = ig.Graph(n=n, edges=edges, directed=False) if ig else None
    runs = list(korvane_runs(db, touch)) + list(peer_runs(n, edges))
    if with_networkx:
        runs += list(networkx_run(n, edges))
    reference = {name: seconds for name, seconds, _, _ in runs}
    base = reference.get("igraph multilevel")
    print(f"{'method':<24}{'time':>10}{'vs igraph':>11}{'modularity':>12}{'communities':>13}")
    for name, seconds, membership, count in runs:
        ratio = f"{seconds / base:.2f}" if base else "-"
        q = modularity(ig_graph, membership)
        print(f"{name:<24}{seconds * 1000:>8.0f}ms{ratio:>11}{q:>12.4f}{count:>13,}", flush=True)
    print("vs igraph = time / igraph multilevel time (below 1: Korvane is faster)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0, help="fraction of the graph sizes")
    args = parser.parse_args()
    rng = random.Random(7)
    n, m = int(100_000 * args.scale), int(1_000_000 * args.scale)
    bench = random_graph(n, m, rng)
    groups = max(int(100 * args.scale), 2)
    planted = planted_graph(groups, 1000, m, 0.1, rng)
    sample = max(m // 5, 1)
    report("benchmark graph", *bench, with_networkx=False)
    report("planted communities", *planted, with_networkx=False)
    report("benchmark graph, NetworkX sample", bench[0], bench[1][:sample], with_networkx=True)
    report("planted communities, NetworkX sample", planted[0], planted[1][:sample],
           with_networkx=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
