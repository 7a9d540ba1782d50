"""Graph algorithms against NetworkX, igraph and rustworkx on the same generated graphs.

The large graph has 100,000 nodes and 1,000,000 directed edges with a "weight" property;
betweenness and closeness run on a 5,000-node, 50,000-edge graph. Korvane's times include
bringing its snapshot of the stored graph up to date: "cold" is the first call after a commit
that adds or removes an edge (the graph's shape changed, so the snapshot is patched), "prop"
the first call after a commit that only sets a property (the snapshot is kept), "warm" a
repeated call.
Ratios are against the cold time. Each time is the best of a few runs; NetworkX runs
that would take minutes are timed on a sample of sources and scaled (marked "~").

Run: PYTHONPATH=build/package python bench/algorithms_bench.py [--scale 0.1] [--only bfs,kcore]
"""

import argparse
import random
import sys
import time

import korvane
import networkx as nx

try:
    import igraph as ig
except ImportError:  # pragma: no cover - reported as missing in the table
    ig = None
try:
    import rustworkx as rx
except ImportError:  # pragma: no cover
    rx = None


def best_time(fn, repeat, before=None):
    best = float("inf")
    for _ in range(repeat):
        if before:
            before()
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def random_edges(n, m, seed):
    rng = random.Random(seed)
    return [(rng.randrange(n), rng.randrange(n), 1.0 + 9.0 * rng.random()) for _ in range(m)]


class Graphs:
    """One generated graph loaded into every library."""

    def __init__(self, n, edges):
        self.n = n
        self.edges = edges
        self.db = korvane.KorvaneDB()
        ids = [self.db.create_node(["N"]).id for _ in range(n)]
        assert ids == list(range(n))
        for u, v, w in edges:
            self.db.create_edge(u, v, "E", {"weight": w})
        self.algorithms = self.db.algorithms
        self.commits = 0
        self.extra_edge = None
        self.nx = nx.MultiDiGraph()
        self.nx.add_nodes_from(range(n))
        self.nx.add_weighted_edges_from(edges)
        self.nx_simple = nx.DiGraph(self.nx)
        self.nx_undirected = nx.Graph(self.nx_simple)
        self.nx_undirected.remove_edges_from(nx.selfloop_edges(self.nx_undirected))
        if ig:
            self.ig = ig.Graph(n=n, edges=[(u, v) for u, v, _ in edges], directed=True)
            self.ig.es["weight"] = [w for _, _, w in edges]
            self.ig_undirected = self.ig.as_undirected(mode="collapse", combine_edges="first")
        if rx:
            self.rx = rx.PyDiGraph()
            self.rx.add_nodes_from(range(n))
            self.rx.add_edges_from(edges)
            self.rx_undirected = self.rx.to_undirected(multigraph=False)

    def commit_something(self):
        """A commit that leaves the graph's shape alone: the snapshot is kept."""
        self.commits += 1
        self.db.set_node_property(0, "bench", self.commits)

    def change_shape(self):
        """A commit that adds an edge, or removes the one added before: the next algorithm
        call sees a graph of another shape."""
        if self.extra_edge is None:
            self.extra_edge = self.db.create_edge(0, 0, "E", {}).id
        else:
            self.db.delete_edge(self.extra_edge)
            self.extra_edge = None


def nx_sampled(fn_sample, sample, total):
    """Times fn_sample (covering `sample` of `total` units of work) and scales it."""
    start = time.perf_counter()
    fn_sample()
    return (time.perf_counter() - start) * total / sample, True


def cases(big, small):
    a, s = big.algorithms, small.algorithms
    src, sink = 0, big.n - 1
    yield "pagerank", {
        "korvane": lambda: a.pagerank(),
        "networkx": lambda: nx.pagerank(big.nx_simple),
        "igraph": lambda: big.ig.pagerank(),
        "rustworkx": lambda: rx.pagerank(big.rx),
    }
    yield "bfs", {
        "korvane": lambda: a.bfs(src),
        "networkx": lambda: [src] + [v for _, v in nx.bfs_edges(big.nx, src)],
        "igraph": lambda: big.ig.bfs(src),
        "rustworkx": lambda: rx.bfs_successors(big.rx, src),
    }
    yield "connected_components", {
        "korvane": lambda: a.connected_components(),
        "networkx": lambda: list(nx.weakly_connected_components(big.nx)),
        "igraph": lambda: big.ig.connected_components(mode="weak"),
        "rustworkx": lambda: rx.weakly_connected_components(big.rx),
    }
    yield "strongly_connected_components", {
        "korvane": lambda: a.strongly_connected_components(),
        "networkx": lambda: list(nx.strongly_connected_components(big.nx)),
        "igraph": lambda: big.ig.connected_components(mode="strong"),
        "rustworkx": lambda: rx.strongly_connected_components(big.rx),
    }
    yield "dijkstra", {
        "korvane": lambda: a.dijkstra(src, weight="weight"),
        "networkx": lambda: nx.single_source_dijkstra_path_length(big.nx_simple, src),
        "igraph": lambda: big.ig.distances(source=src, weights="weight"),
        "rustworkx": lambda: rx.digraph_dijkstra_shortest_path_lengths(big.rx, src, float),
    }
    n_small = small.n
    # NetworkX's per-node closeness call copies a directed graph it is given (it reverses it),
    # so its sample times only the breadth-first searches that closeness is made of.
    yield "betweenness_centrality", {
        "korvane": lambda: s.betweenness_centrality(),
        "networkx": lambda: nx_sampled(
            lambda: nx.betweenness_centrality(small.nx, k=n_small // 50, seed=1), n_small // 50,
            n_small),
        "igraph": lambda: small.ig.betweenness(),
        "rustworkx": lambda: rx.betweenness_centrality(small.rx),
    }
    yield "closeness_centrality", {
        "korvane": lambda: s.closeness_centrality(),
        "networkx": lambda: nx_sampled(
            lambda: [nx.single_source_shortest_path_length(small.nx, u)
                     for u in range(n_small // 50)],
            n_small // 50, n_small),
        "igraph": lambda: small.ig.closeness(mode="out"),
        "rustworkx": lambda: rx.closeness_centrality(small.rx),
    }
    yield "louvain", {
        "korvane": lambda: a.louvain(),
        "networkx": lambda: nx.community.louvain_communities(big.nx_undirected, seed=1),
        "igraph": lambda: big.ig_undirected.community_multilevel(),
    }
    yield "kcore", {
        "korvane": lambda: a.kcore(),
        "networkx": lambda: nx.core_number(big.nx_undirected),
        "igraph": lambda: big.ig_undirected.coreness(),
        "rustworkx": lambda: rx.core_number(big.rx_undirected),
    }
    yield "kruskal", {
        "korvane": lambda: a.kruskal(weight="weight"),
        "networkx": lambda: nx.minimum_spanning_tree(big.nx_undirected, algorithm="kruskal"),
        "igraph": lambda: big.ig_undirected.spanning_tree(weights="weight"),
        "rustworkx": lambda: rx.minimum_spanning_edges(big.rx_undirected, weight_fn=float),
    }
    yield "max_flow", {
        "korvane": lambda: a.max_flow(src, sink, capacity="weight"),
        "networkx": lambda: nx.maximum_flow_value(big.nx_simple, src, sink, capacity="weight"),
        "igraph": lambda: big.ig.maxflow_value(src, sink, capacity="weight"),
    }


SMALL_GRAPH_CASES = {"betweenness_centrality", "closeness_centrality"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0, help="fraction of the graph sizes")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", default="", help="comma-separated algorithm names to run")
    parser.add_argument("--peers", default="networkx,igraph,rustworkx",
                        help="comma-separated peers to time")
    args = parser.parse_args()
    n, m = int(100_000 * args.scale), int(1_000_000 * args.scale)
    start = time.perf_counter()
    big = Graphs(n, random_edges(n, m, seed=7))
    small = Graphs(max(n // 20, 100), random_edges(max(n // 20, 100), m // 20, seed=11))
    print(f"graphs: {n:,} nodes / {m:,} edges and {small.n:,} / {len(small.edges):,}; "
          f"loaded in {time.perf_counter() - start:.1f}s")
    peers = [p for p in args.peers.split(",") if p]
    only = {name for name in args.only.split(",") if name}
    header = (f"{'algorithm':<30}{'cold':>10}{'prop':>10}{'warm':>10}"
              + "".join(f"{p:>12}{'ratio':>8}" for p in peers))
    print(header)
    print("-" * len(header))
    worst = {}
    for name, runs in cases(big, small):
        if only and name not in only:
            continue
        graphs = small if name in SMALL_GRAPH_CASES else big
        korvane_time = best_time(runs["korvane"], args.repeat, before=graphs.change_shape)
        prop_time = best_time(runs["korvane"], args.repeat, before=graphs.commit_something)
        warm_time = best_time(runs["korvane"], args.repeat)
        line = (f"{name:<30}{korvane_time * 1000:>8.1f}ms{prop_time * 1000:>8.1f}ms"
                f"{warm_time * 1000:>8.1f}ms")
        for peer in peers:
            fn = runs.get(peer)
            if fn is None or (peer == "igraph" and not ig) or (peer == "rustworkx" and not rx):
                line += f"{'-':>12}{'':>8}"
                continue
            if peer == "networkx":
                start = time.perf_counter()
                out = fn()
                elapsed = time.perf_counter() - start
                if isinstance(out, tuple) and len(out) == 2 and out[1] is True:
                    elapsed, mark = out[0], "~"
                else:
                    mark = ""
            else:
                elapsed, mark = best_time(fn, args.repeat), ""
            ratio = elapsed / korvane_time
            worst[peer] = min(worst.get(peer, ratio), ratio)
            line += f"{mark + format(elapsed * 1000, '.1f') + 'ms':>12}{ratio:>7.1f}x"
        print(line, flush=True)
    print("ratio = peer time / cold korvane time (above 1: korvane is faster); "
          "~ = scaled from a sample")
    for peer, ratio in worst.items():
        print(f"lowest ratio against {peer}: {ratio:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
