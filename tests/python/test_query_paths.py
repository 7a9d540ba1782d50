"""Variable-length patterns, path variables and path values, relationship uniqueness."""

import pytest

import korvane


def rows(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params).to_list()]


@pytest.fixture
def shapes(db):
    # A cycle a->b->c->a, a self-loop on d, two parallel edges d->e, and a tail c->d.
    db.execute("CREATE (a:N {name: 'a'})-[:R {w: 1}]->(b:N {name: 'b'})-[:R {w: 1}]->"
               "(c:N {name: 'c'})-[:R {w: 2}]->(a), (c)-[:T]->(d:N {name: 'd'})-[:R]->(d), "
               "(d)-[:P]->(e:N {name: 'e'}), (d)-[:P]->(e)")
    return db


VAR_LENGTH = [
    # Bounds, on the cycle: from a, walks of 1..3 R edges end at b, c, a.
    ("MATCH (x {name: 'a'})-[:R*1..3]->(y) RETURN y.name ORDER BY y.name", [["a"], ["b"], ["c"]]),
    ("MATCH (x {name: 'a'})-[:R*2]->(y) RETURN y.name", [["c"]]),
    ("MATCH (x {name: 'a'})-[:R*..2]->(y) RETURN y.name ORDER BY y.name", [["b"], ["c"]]),
    ("MATCH (x {name: 'a'})-[:R*3..]->(y) RETURN y.name", [["a"]]),
    # Unbounded * ends on the cycle: each edge at most once per walk.
    ("MATCH (x {name: 'a'})-[:R*]->(y) RETURN count(*)", [[3]]),
    # Zero length binds the start node itself.
    ("MATCH (x {name: 'a'})-[*0..0]->(y) RETURN y.name", [["a"]]),
    ("MATCH (x {name: 'a'})-[:R*0..1]->(y) RETURN y.name ORDER BY y.name", [["a"], ["b"]]),
    # Incoming and undirected.
    ("MATCH (x {name: 'a'})<-[:R*2]-(y) RETURN y.name", [["b"]]),
    ("MATCH (x {name: 'a'})-[:R*2]-(y) RETURN y.name ORDER BY y.name", [["b"], ["c"]]),
    # A property map applies to every edge of the walk.
    ("MATCH (x {name: 'a'})-[:R*1.. {w: 1}]->(y) RETURN y.name ORDER BY y.name", [["b"], ["c"]]),
    # A self-loop is walked once; undirected it is still one edge.
    ("MATCH (x {name: 'd'})-[:R*]->(y) RETURN y.name", [["d"]]),
    ("MATCH (x {name: 'd'})-[:R*]-(y) RETURN y.name", [["d"]]),
    ("MATCH (x {name: 'd'})-[:R]-(y) RETURN y.name", [["d"]]),
    # Parallel edges are two walks.
    ("MATCH (x {name: 'd'})-[:P*1..2]->(y) RETURN y.name", [["e"], ["e"]]),
    # The edge variable of a walk is the list of its edges.
    ("MATCH (x {name: 'a'})-[r:R*2]->(y) RETURN size(r)", [[2]]),
    # Type alternatives in a walk.
    ("MATCH (x {name: 'b'})-[:R|T*2]->(y) RETURN y.name ORDER BY y.name", [["a"], ["d"]]),
]


@pytest.mark.parametrize("query,expected", VAR_LENGTH)
def test_variable_length_patterns(shapes, query, expected):
    assert rows(shapes, query) == expected


UNIQUENESS = [
    # Fixed hops never reuse an edge: going a-b and back over the same edge is no match.
    ("MATCH (x {name: 'a'})-[:R]-(y)-[:R]-(z) WHERE z.name = 'a' RETURN count(*)", [[0]]),
    ("MATCH (x {name: 'a'})-[:R]-(y)-[:R]-(z) RETURN count(*)", [[2]]),
    # Across a fixed hop and a walk.
    ("MATCH (x {name: 'a'})-[r:R]->(y)-[:R*]->(z) RETURN count(*)", [[2]]),
    # Across patterns of one MATCH.
    ("MATCH (x)-[r1:P]->(y), (x)-[r2:P]->(y) RETURN count(*)", [[2]]),
    # Separate MATCH clauses may bind one edge twice.
    ("MATCH (x)-[r1:P]->(y) MATCH (x)-[r2:P]->(y) RETURN count(*)", [[4]]),
    # A self-loop followed by itself, counted without producing rows.
    ("MATCH (x {name: 'd'})-[r1:R]->(y)-[r2:R]->(z) RETURN count(*)", [[0]]),
    ("MATCH (x {name: 'd'})-[:R]-(y)-[:R]-(z) RETURN count(*)", [[0]]),
    # Three R edges around a, b, c: no trail of 200 of them, and no time spent on the walks
    # that go round and round.
    ("MATCH (x {name: 'a'})" + "-[:R]-()" * 200 + " RETURN count(*)", [[0]]),
    ("MATCH (x {name: 'a'})" + "-[:R]-()" * 3 + " RETURN count(*)", [[2]]),
]


@pytest.mark.parametrize("query,expected", UNIQUENESS)
def test_an_edge_binds_once_per_match(shapes, query, expected):
    assert rows(shapes, query) == expected


def test_an_edge_found_by_its_property_is_not_walked_again(db):
    # The first edge comes from an edge scan; the next hop must still leave it out.
    db.execute("CREATE (a:A)-[:T {k: 1}]->(a)")
    query = "MATCH (a:A)-[r:T {k: 1}]->(b)-[s]->(c) RETURN count(*)"
    plan = [r["operator"] for r in db.execute("EXPLAIN " + query).to_list()]
    assert any("EdgeScan" in line for line in plan), plan
    assert rows(db, query) == [[0]]
    db.execute("MATCH (a:A) CREATE (a)-[:U]->(:B)")
    assert rows(db, query) == [[1]]


def test_path_variable_values(shapes):
    result = shapes.execute("MATCH p = (x {name: 'a'})-[:R*2]->(y) "
                            "RETURN p, length(p) AS len, nodes(p) AS ns, relationships(p) AS rs").to_list()
    assert len(result) == 1
    row = result[0]
    path = row["p"]
    assert isinstance(path, korvane.Path)
    assert len(path) == 2 == row["len"]
    assert list(path.node_ids) == row["ns"]
    assert list(path) == row["rs"] == list(path.edge_ids)
    assert [n["name"] for n in path.nodes()] == ["a", "b", "c"]
    assert [e.edge_type for e in path.edges()] == ["R", "R"]
    assert repr(path).startswith("Path((")


def test_fixed_path_and_mixed_path(shapes):
    fixed = shapes.execute("MATCH p = (x {name: 'c'})-[:T]->(y)-[:P]->(z) RETURN p").to_list()
    assert [len(r["p"]) for r in fixed] == [2, 2]
    assert fixed[0]["p"] != fixed[1]["p"]
    mixed = rows(shapes, "MATCH p = (x {name: 'a'})-[:R]->(y)-[:R*1..2]->(z) "
                         "RETURN length(p), z.name ORDER BY length(p)")
    assert mixed == [[2, "c"], [3, "a"]]
    zero = shapes.execute("MATCH p = (x {name: 'a'}) RETURN p").to_list()[0]["p"]
    assert len(zero) == 0 and len(zero.node_ids) == 1


def test_paths_group_order_and_unwind(shapes):
    assert rows(shapes, "MATCH p = (x {name: 'd'})-[:P]->(y) "
                        "RETURN count(DISTINCT p) AS ps, count(DISTINCT nodes(p)) AS ns") == [[2, 1]]
    names = rows(shapes, "MATCH p = (x {name: 'a'})-[:R*2]->(y) "
                         "UNWIND nodes(p) AS n MATCH (m) WHERE id(m) = n RETURN m.name")
    assert names == [["a"], ["b"], ["c"]]
    ordered = rows(shapes, "MATCH p = (x {name: 'a'})-[:R*1..3]->(y) "
                           "RETURN length(p) ORDER BY p")
    assert sorted(ordered) == [[1], [2], [3]]


def test_path_class_equality_and_checks():
    p = korvane.Path([1, 2], [7])
    assert p == korvane.Path((1, 2), (7,)) and hash(p) == hash(korvane.Path([1, 2], [7]))
    assert p != korvane.Path([1, 3], [7])
    with pytest.raises(ValueError):
        korvane.Path([1], [7])
    with pytest.raises(ValueError):
        p.nodes()


def test_negative_bound_is_an_error(shapes):
    with pytest.raises(Exception):
        shapes.execute("MATCH (x)-[*-1]->(y) RETURN y")


@pytest.fixture
def diamond(db):
    # Two shortest routes s->x->t and s->y->t, a longer one s->z->w->t, and an edge back t->s.
    db.execute("CREATE (s:N {name: 's'})-[:R]->(x:N {name: 'x'})-[:R]->(t:N {name: 't'}), "
               "(s)-[:R]->(y:N {name: 'y'})-[:R]->(t), "
               "(s)-[:R]->(z:N {name: 'z'})-[:R]->(w:N {name: 'w'})-[:R]->(t), (t)-[:R]->(s)")
    return db


SHORTEST = [
    ("MATCH p = shortestPath((a {name: 's'})-[:R*]->(b {name: 't'})) RETURN length(p)", [[2]]),
    ("MATCH p = allShortestPaths((a {name: 's'})-[:R*]->(b {name: 't'})) "
     "RETURN count(p), min(length(p)), max(length(p))", [[2, 2, 2]]),
    # Direction counts: backwards the route is the single edge t->s.
    ("MATCH p = shortestPath((a {name: 's'})<-[:R*]-(b {name: 't'})) RETURN length(p)", [[1]]),
    ("MATCH p = shortestPath((a {name: 's'})-[:R*]-(b {name: 'w'})) RETURN length(p)", [[2]]),
    # Bounds: no route within one edge; zero length only from a node to itself.
    ("MATCH p = shortestPath((a {name: 's'})-[:R*..1]->(b {name: 't'})) RETURN length(p)", []),
    ("MATCH p = shortestPath((a {name: 's'})-[:R*0..]->(b {name: 's'})) RETURN length(p)", [[0]]),
    ("MATCH p = shortestPath((a {name: 's'})-[:NOPE*]->(b {name: 't'})) RETURN length(p)", []),
    # Endpoints bound by an earlier clause and chosen by WHERE.
    ("MATCH (a), (b) WHERE a.name = 'z' AND b.name = 'x' "
     "MATCH p = shortestPath((a)-[*]->(b)) RETURN length(p)", [[4]]),
    ("MATCH p = shortestPath((a)-[:R*]->(b)) WHERE a.name = 'w' AND b.name = 'y' "
     "RETURN length(p)", [[3]]),
]


@pytest.mark.parametrize("query,expected", SHORTEST)
def test_shortest_paths(diamond, query, expected):
    assert rows(diamond, query) == expected


def test_all_shortest_paths_are_the_tied_routes(diamond):
    result = diamond.execute("MATCH p = allShortestPaths((a {name: 's'})-[:R*]->(b {name: 't'})) "
                             "RETURN p").to_list()
    middles = sorted(r["p"].nodes()[1]["name"] for r in result)
    assert middles == ["x", "y"]


def test_shortest_path_minimum_above_one_is_refused(diamond):
    with pytest.raises(Exception, match="minimum length"):
        diamond.execute("MATCH p = shortestPath((a)-[*2..]->(b)) RETURN p")


@pytest.mark.parametrize("query", [
    "MATCH p = shortestPath((a {name: 's'})-[:R*]->(b {name: 's'})) RETURN length(p)",
    "MATCH p = allShortestPaths((a {name: 's'})-[:R*]-(a)) RETURN length(p)",
    # A cross product meets the node itself as well.
    "MATCH (a {name: 's'}), (b) MATCH p = shortestPath((a)-[:R*]->(b)) RETURN length(p)",
])
def test_shortest_path_to_itself_needs_length_zero(diamond, query):
    # The only shortest walk from a node to itself is the empty one; with a minimum of one
    # edge no answer would be right, so the query is refused rather than answered empty.
    with pytest.raises(korvane.Error, match="itself"):
        diamond.execute(query).to_list()


def test_shortest_path_with_distinct_ends_skips_the_node_itself(diamond):
    assert rows(diamond, "MATCH (a {name: 's'}), (b) WHERE a <> b "
                         "MATCH p = shortestPath((a)-[:R*]->(b)) "
                         "RETURN b.name, length(p) ORDER BY b.name") == [
        ["t", 2], ["w", 2], ["x", 1], ["y", 1], ["z", 1]]


WALK_EDGES = [
    # The edges of a walk are edges: type(), properties and end nodes of each.
    ("MATCH (x {name: 'b'})-[r:R|T*2]->(y) RETURN [e IN r | type(e)] ORDER BY y.name",
     [[["R", "R"]], [["R", "T"]]]),
    ("MATCH (x {name: 'a'})-[r:R*2]->(y) "
     "RETURN type(r[0]) AS t, r[1].w AS w, endNode(r[0]).name AS n",
     [["R", 1, "b"]]),
    ("MATCH (x {name: 'a'})-[r:R*2]->(y) WITH r UNWIND r AS e RETURN type(e), e.w",
     [["R", 1], ["R", 1]]),
    ("MATCH (x {name: 'a'})-[r:R*3]->(y) RETURN [e IN r[1..] | e.w]", [[[1, 2]]]),
    ("MATCH p = (x {name: 'c'})-[:T]->(y)-[:P]->(z) "
     "RETURN [e IN relationships(p) | type(e)] AS t, [n IN nodes(p) | n.name][0] AS n",
     [[["T", "P"], "c"], [["T", "P"], "c"]]),
]


@pytest.mark.parametrize("query,expected", WALK_EDGES)
def test_edges_of_a_walk(shapes, query, expected):
    assert rows(shapes, query) == expected


def random_graph(db, seed, nodes=7, edges=14):
    import random
    rng = random.Random(seed)
    ids = [db.create_node(["N"], {"i": i}).id for i in range(nodes)]
    for _ in range(edges):  # self-loops and parallel edges included
        db.create_edge(rng.choice(ids), rng.choice(ids), rng.choice(["R", "R", "S"]))
    return db


# Dense graphs are full of cycles; sparse ones often have none near a start node, where walks
# may be counted or searched level by level.
GRAPHS = [(seed, 7, 14) for seed in (1, 2, 3)] + [(seed, 9, 8) for seed in (4, 5, 6)]
BOUNDS = ["0..", "1..", "1..1", "0..2", "1..3", "2..3", "2..", "3..4", "2..2", "3..2"]

REACH_FORMS = [
    # (end-node-only form, the same walks enumerated with a named edge list)
    ("MATCH (a)-[:R*{b}]->(c) RETURN DISTINCT a.i, c.i",
     "MATCH (a)-[e:R*{b}]->(c) RETURN DISTINCT a.i, c.i"),
    ("MATCH (a)<-[:R*{b}]-(c) RETURN a.i, count(DISTINCT c.i)",
     "MATCH (a)<-[e:R*{b}]-(c) RETURN a.i, count(DISTINCT c.i)"),
    ("MATCH (a)-[:R|S*{b}]-(c) RETURN DISTINCT a.i, c.i",
     "MATCH (a)-[e:R|S*{b}]-(c) RETURN DISTINCT a.i, c.i"),
    ("MATCH (a) WHERE (a)-[:R*{b}]->(a) RETURN a.i",
     "MATCH (a) WHERE EXISTS {{ MATCH (a)-[e:R*{b}]->(c) WHERE c = a RETURN e }} RETURN a.i"),
    ("MATCH (a) WHERE (a)-[:R|S*{b}]-(a) RETURN a.i",
     "MATCH (a) WHERE EXISTS {{ MATCH (a)-[e:R|S*{b}]-(c) WHERE c = a RETURN e }} RETURN a.i"),
]


@pytest.mark.parametrize("bounds", BOUNDS)
@pytest.mark.parametrize("forms", REACH_FORMS)
@pytest.mark.parametrize("graph", GRAPHS)
def test_end_nodes_only_walks_match_enumerated_walks(db, graph, forms, bounds):
    # Where only the end nodes matter, a walk may be searched breadth-first; the answer must
    # be the one every enumerated walk gives.
    random_graph(db, *graph)
    reached, enumerated = (q.format(b=bounds) + " ORDER BY a.i" for q in forms)
    canonical = lambda result: sorted(map(repr, rows(db, result)))
    assert canonical(reached) == canonical(enumerated)


COUNT_FORMS = [
    # (a plain count of walks, the same walks enumerated as paths)
    ("MATCH (a)-[:R*{b}]->(c) RETURN count(*)", "MATCH p = (a)-[:R*{b}]->(c) RETURN count(p)"),
    ("MATCH (a)<-[r:R|S*{b}]-(c) RETURN count(r)",
     "MATCH p = (a)<-[:R|S*{b}]-(c) RETURN count(p)"),
    ("MATCH (a:N {{i: 1}})-[:R|S*{b}]-(c) RETURN count(c)",
     "MATCH p = (a:N {{i: 1}})-[:R|S*{b}]-(c) RETURN count(p)"),
]


@pytest.mark.parametrize("bounds", BOUNDS)
@pytest.mark.parametrize("forms", COUNT_FORMS)
@pytest.mark.parametrize("graph", GRAPHS)
def test_counted_walks_match_enumerated_walks(db, graph, forms, bounds):
    random_graph(db, *graph)
    counted, enumerated = (q.format(b=bounds) for q in forms)
    assert rows(db, counted) == rows(db, enumerated)


COUNTED_BY_LEVEL = [
    # A diamond a->b->d, a->c->d, then d->e: walks meet again and go on together.
    ("*1..3", 6), ("*3", 2), ("*2..", 4), ("*0..", 7),
]


@pytest.mark.parametrize("bounds,walks", COUNTED_BY_LEVEL)
def test_walks_that_meet_again_are_each_counted(db, bounds, walks):
    db.execute("CREATE (a:D {n: 'a'})-[:R]->(b:D)-[:R]->(d:D)-[:R]->(e:D), "
               "(a)-[:R]->(c:D)-[:R]->(d)")
    assert rows(db, f"MATCH (a:D {{n: 'a'}})-[:R{bounds}]->(x) RETURN count(*)") == [[walks]]


def test_a_count_of_walks_past_the_integer_range_is_an_error(db):
    # 40 layers of two parallel edges: 2^40 walks per step beyond, far past any enumeration;
    # counted by level they overflow an Int64 only with longer chains.
    ids = [db.create_node(["L"], {"i": i}).id for i in range(70)]
    for a, b in zip(ids, ids[1:]):
        db.create_edge(a, b, "R")
        db.create_edge(a, b, "R")
    assert rows(db, "MATCH (a:L {i: 0})-[:R*40]->(b) RETURN count(*)") == [[2 ** 40]]
    with pytest.raises(RuntimeError, match="overflow"):
        db.execute("MATCH (a:L {i: 0})-[:R*64]->(b) RETURN count(*)")


def test_end_nodes_only_walk_is_searched_not_enumerated(db):
    plan = [r["operator"] for r in db.execute(
        "EXPLAIN MATCH (a)-[:R*1..3]->(b) RETURN count(DISTINCT b)").to_list()]
    assert any("Reach" in line for line in plan), plan
    # A plain count counts walks without producing them.
    plan = [r["operator"] for r in db.execute(
        "EXPLAIN MATCH (a)-[:R*1..3]->(b) RETURN count(b)").to_list()]
    assert any("CountWalks" in line for line in plan), plan
    assert not any("VarExpand" in line for line in plan), plan


def test_end_nodes_only_walk_spans_many_chunks(db):
    # A chain longer than one chunk of rows, searched from two starts in one query.
    ids = [db.create_node(["C"], {"i": i}).id for i in range(3000)]
    for a, b in zip(ids, ids[1:]):
        db.create_edge(a, b, "R")
    assert rows(db, "MATCH (a:C) WHERE a.i IN [0, 1] MATCH (a)-[:R*]->(b) "
                    "RETURN a.i, count(DISTINCT b), max(b.i) ORDER BY a.i") == [
        [0, 2999, 2999], [1, 2998, 2999]]
    assert rows(db, "MATCH (a:C) WHERE (a)-[:R*2999]->() RETURN a.i") == [[0]]
