"""Updating clauses (SET, REMOVE, DELETE, DETACH DELETE, MERGE, FOREACH): their main paths and
errors, their interaction with transactions, and what the log keeps of them."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

import korvane

SETUP = ("CREATE (a:Person {name: 'Ann', age: 30})-[:KNOWS {since: 2020}]->"
         "(b:Person {name: 'Bob', age: 25}), (c:Robot {name: 'R2'})")


@pytest.fixture
def db():
    database = korvane.KorvaneDB()
    database.execute(SETUP)
    yield database
    database.close()


def rows(db, query, params=None):
    return [list(r.values()) for r in db.execute(query, params or {}).to_list()]


def scalar(db, query, params=None):
    return rows(db, query, params)[0][0]


@pytest.mark.parametrize("statement, check, expected", [
    ("MATCH (n {name: 'Ann'}) SET n.age = n.age + 1", "MATCH (n {name: 'Ann'}) RETURN n.age", 31),
    ("MATCH (n {name: 'Ann'}) SET n.age = null", "MATCH (n {name: 'Ann'}) RETURN n.age", None),
    ("MATCH (n {name: 'Ann'}) SET n = $map", "MATCH (n {x: 1}) RETURN n.name", None),
    ("MATCH (n {name: 'Ann'}) SET n += $map", "MATCH (n {name: 'Ann'}) RETURN n.x", 1),
    ("MATCH (n {name: 'Ann'}) SET n += $map", "MATCH (n {name: 'Ann'}) RETURN n.age", None),
    ("MATCH (n {name: 'Ann'}) SET n:Admin:Staff", "MATCH (n:Admin:Staff) RETURN n.name", "Ann"),
    ("MATCH (n {name: 'Ann'}) REMOVE n.age", "MATCH (n {name: 'Ann'}) RETURN n.age", None),
    ("MATCH (n {name: 'Bob'}) REMOVE n:Person", "MATCH (n:Person) RETURN count(n)", 1),
    ("MATCH ()-[r:KNOWS]->() SET r.since = 1999, r.w = 0.5",
     "MATCH ()-[r:KNOWS]->() RETURN [r.since, r.w]", [1999, 0.5]),
    ("MATCH ()-[r:KNOWS]->() SET r = $empty", "MATCH ()-[r:KNOWS]->() RETURN r.since", None),
    ("MATCH ()-[r:KNOWS]->() REMOVE r.since", "MATCH ()-[r:KNOWS]->() RETURN r.since", None),
    ("MATCH (a {name: 'Ann'}), (b {name: 'Bob'}) SET b = a",
     "MATCH (n {name: 'Ann'}) RETURN count(n)", 2),
])
def test_set_and_remove_change_what_later_reads_see(db, statement, check, expected):
    db.execute(statement, {"map": {"x": 1, "age": None}, "empty": {}})
    assert scalar(db, check) == expected


def test_later_clauses_see_the_changes_of_earlier_ones(db):
    result = rows(db, "MATCH (n:Person) SET n.age = n.age * 2 WITH n "
                      "RETURN n.name, n.age ORDER BY n.name")
    assert result == [["Ann", 60], ["Bob", 50]]
    assert rows(db, "MATCH (n:Robot) SET n:Person RETURN count(n)") == [[1]]
    assert scalar(db, "MATCH (n:Person) RETURN count(n)") == 3


def test_a_map_property_value_is_refused_and_changes_nothing(db):
    with pytest.raises(RuntimeError):
        db.execute("MATCH (n:Person) SET n.age = 1, n.bad = $map", {"map": {"a": 1}})
    assert scalar(db, "MATCH (n {name: 'Ann'}) RETURN n.age") == 30


def test_delete_refuses_a_node_with_edges_and_changes_nothing(db):
    with pytest.raises(RuntimeError, match="Cannot delete node 0: it still has edges; "
                                           "use DETACH DELETE"):
        db.execute("MATCH (n:Person) DELETE n")
    assert db.node_count == 3 and db.edge_count == 1


@pytest.mark.parametrize("statement, nodes, edges", [
    ("MATCH (n:Person) DETACH DELETE n", 1, 0),
    ("MATCH (n:Person)-[r]->() DELETE r, n", 2, 0),  # Bob still holds nothing after r goes
    ("MATCH (n)-[r]->(m) DELETE n, r, m", 1, 0),
    ("MATCH ()-[r]->() DELETE r", 3, 0),
    ("MATCH (n:Robot) DELETE n", 2, 1),
    ("MATCH (n:Person) OPTIONAL MATCH (n)-[r]-() DELETE r, n", 1, 0),
    ("MATCH (n:Person), (m:Person) DETACH DELETE n, m", 1, 0),
    # Members of lists, maps and nested ones; paths delete their nodes and edges.
    ("MATCH (n:Person) WITH collect(n) AS ps DETACH DELETE ps[$i]", 2, 0),
    ("MATCH ()-[r]->() WITH collect(r) AS rs DELETE rs[0]", 3, 0),
    ("MATCH (n:Robot) WITH {key: n} AS m DELETE m.key", 2, 1),
    ("MATCH (n:Person) WITH {k: [n]} AS m DETACH DELETE m.k[0]", 1, 0),
    ("MATCH ()-[r]->() WITH {a: {b: collect(r)}} AS m DELETE m.a.b[0]", 3, 0),
    ("MATCH p = ()-->() DELETE p", 1, 0),
    ("MATCH p = ()-->() WITH {k: collect(p)} AS m DELETE m.k[0]", 1, 0),
    ("MATCH (n:Robot) WITH [n, null] AS ns DELETE ns[1]", 3, 1),
])
def test_delete_and_detach_delete(db, statement, nodes, edges):
    db.execute(statement, {"i": 0})
    assert (db.node_count, db.edge_count) == (nodes, edges)


@pytest.mark.parametrize("statement, message", [
    ("MATCH (n:Person) WITH collect(n.name) AS names DELETE names[0]", "Type mismatch"),
    ("MATCH (n:Person) WITH {k: n.age} AS m DELETE m.k", "Type mismatch"),
    ("MATCH (n:Person) DELETE 1 + 1", "Invalid DELETE"),
    ("MATCH (n:Person) DELETE x[0]", "Variable `x` not defined"),
    # Bob, the path's end, keeps an edge outside the path.
    ("MATCH (b {name: 'Bob'}), (r:Robot) CREATE (b)-[:OWNS]->(r) WITH * "
     "MATCH p = (:Person)-[:KNOWS]->() DELETE p", "still has edges"),
])
def test_delete_of_what_is_not_an_entity_is_refused_and_changes_nothing(db, statement, message):
    with pytest.raises(RuntimeError, match=message):
        db.execute(statement)
    assert (db.node_count, db.edge_count) == (3, 1)


@pytest.mark.parametrize("query", [
    "MATCH (n:Robot) DELETE n RETURN n.name",
    "MATCH (n:Robot) DELETE n RETURN labels(n)",
    "MATCH (n:Robot) DELETE n RETURN n:Robot",
    "MATCH (n:Robot) DELETE n RETURN keys(n)",
    "MATCH (n:Robot) DELETE n RETURN n['name']",
    "MATCH (n:Person) DETACH DELETE n WITH n RETURN properties(n)",
    "MATCH ()-[r]->() DELETE r RETURN r.since",
])
def test_reading_what_the_statement_deleted_is_an_error_and_changes_nothing(db, query):
    with pytest.raises(RuntimeError, match="has been deleted"):
        db.execute(query)
    assert (db.node_count, db.edge_count) == (3, 1)


def test_a_deleted_entity_keeps_its_identity_and_an_edge_its_type_and_ends(db):
    assert rows(db, "MATCH (a)-[r]->(b) DELETE r RETURN type(r) AS t, "
                    "id(startNode(r)) = id(a) AS s, id(endNode(r)) = id(b) AS e, "
                    "r IS NULL AS gone") == [["KNOWS", True, True, False]]
    assert rows(db, "MATCH (n:Robot) DELETE n RETURN id(n) >= 0 AS i, n IS NULL AS gone") == [
        [True, False]]


def test_a_match_after_creating_an_edge_of_a_new_type_still_filters_by_type(db):
    # KNOWS was the only type when the statement was planned; OWNS is created by it.
    assert rows(db, "MATCH (b {name: 'Bob'}), (r:Robot) CREATE (b)-[:OWNS]->(r) WITH * "
                    "MATCH ()-[k:KNOWS]->() RETURN type(k)") == [["KNOWS"]]


def test_merge_matches_or_creates_and_runs_its_on_items(db):
    db.execute("MERGE (n:Person {name: 'Ann'}) ON MATCH SET n.seen = true "
               "ON CREATE SET n.new = true")
    db.execute("MERGE (n:Person {name: 'Cid'}) ON MATCH SET n.seen = true "
               "ON CREATE SET n.new = true")
    assert rows(db, "MATCH (n:Person) RETURN n.name, n.seen, n.new ORDER BY n.name") == [
        ["Ann", True, None], ["Bob", None, None], ["Cid", None, True]]
    db.execute("UNWIND [1, 2, 2, 1] AS k MERGE (:Key {k: k})")
    assert scalar(db, "MATCH (n:Key) RETURN count(n)") == 2
    db.execute("MATCH (a {name: 'Bob'}), (b {name: 'Ann'}) MERGE (a)-[:KNOWS]->(b)")
    db.execute("MATCH (a {name: 'Bob'}), (b {name: 'Ann'}) MERGE (a)-[:KNOWS]->(b)")
    assert scalar(db, "MATCH ()-[r:KNOWS]->() RETURN count(r)") == 2
    db.execute("MERGE (:City {name: 'Oslo'})<-[:LIVES_IN]-(:Person {name: 'Dee'})")
    assert rows(db, "MATCH (p)-[:LIVES_IN]->(c:City) RETURN p.name, c.name") == [["Dee", "Oslo"]]


def test_merge_binds_a_path_whether_it_matches_or_creates(db):
    for _ in range(2):  # creates, then matches
        path = scalar(db, "MATCH (a {name: 'Bob'}), (r:Robot) MERGE p = (a)<-[:BUILT]-(r) RETURN p")
        bob, robot = scalar(db, "MATCH (a {name: 'Bob'}), (r:Robot) RETURN [id(a), id(r)]")
        built = scalar(db, "MATCH ()-[e:BUILT]->() RETURN id(e)")
        assert (path.node_ids, path.edge_ids) == ((bob, robot), (built,))
    alone = scalar(db, "MERGE p = (:Robot {name: 'R2'}) RETURN p")
    assert alone.node_ids == (robot,) and alone.edge_ids == ()


@pytest.mark.parametrize("statement", [
    "CREATE (n:Foo) CREATE (n {})-[:OWNS]->(:Dog)",
    "MATCH (n {name: 'Ann'}) CREATE (n {})",
    "MATCH (n {name: 'Ann'}) MERGE (n {})-[:R]->(m)",
])
def test_an_empty_map_on_a_bound_node_is_refused_in_create_and_merge(db, statement):
    with pytest.raises(RuntimeError, match="already declared"):
        db.execute(statement)
    assert db.node_count == 3


def test_merge_with_a_null_property_is_a_query_error(db):
    with pytest.raises(RuntimeError, match="null property value"):
        db.execute("MERGE (n:Person {name: null})")
    assert db.node_count == 3


def test_foreach_runs_its_clauses_for_every_element(db):
    db.execute("MATCH (n {name: 'Ann'}) FOREACH (x IN [1, 2, 3] | CREATE (:Copy {of: n.name, x: x}))")
    assert rows(db, "MATCH (c:Copy) RETURN c.x, c.of ORDER BY c.x") == [
        [1, "Ann"], [2, "Ann"], [3, "Ann"]]
    db.execute("MATCH (n:Person) FOREACH (ignored IN [1] | SET n.touched = true)")
    assert scalar(db, "MATCH (n:Person) WHERE n.touched RETURN count(n)") == 2


@pytest.mark.parametrize("statement, check, expected", [
    ("CREATE (a:End {num: 42, id: 7}), (:End {num: 3}), (:Begin {num: a.id})",
     "MATCH (n:Begin) RETURN n.num", 7),
    ("CREATE (a {x: 1})-[r:R {w: a.x + 1}]->(b {y: a.x})",
     "MATCH ()-[r:R]->(b) RETURN [r.w, b.y]", [2, 1]),
    ("CREATE ()-[r:R {w: 5}]->(), (:C {w: r.w})", "MATCH (c:C) RETURN c.w", 5),
    ("UNWIND [1, 2] AS i CREATE (a:P {i: i}), (:Q {twice: a.i * 2})",
     "MATCH (q:Q) WITH q ORDER BY q.twice RETURN collect(q.twice)", [2, 4]),
])
def test_a_created_pattern_reads_what_an_earlier_one_of_the_clause_created(
        db, statement, check, expected):
    db.execute(statement)
    assert scalar(db, check) == expected


def test_a_clause_of_many_patterns_after_other_clauses_links_and_returns_each_entity(db):
    # Enough patterns for the planner to look their columns up by name.
    count = 40
    nodes = ", ".join(f"(n{i}:Many {{i: {i}, k: k}})" for i in range(count))
    edges = ", ".join(f"(n{i})-[:NEXT]->(n{i + 1})" for i in range(count - 1))
    created = db.execute(f"WITH 7 AS k CREATE {nodes}, {edges}").to_list()
    assert len(created) == 1 and sorted(created[0]) == sorted(f"n{i}" for i in range(count))
    for name in ("n0", "n33", "n39"):
        assert scalar(db, "MATCH (n) WHERE id(n) = $id RETURN n.i",
                      {"id": created[0][name]}) == int(name[1:])
    assert rows(db, "MATCH (a:Many)-[:NEXT]->(b) WHERE b.i <> a.i + 1 OR a.k <> 7 "
                    "RETURN count(*)") == [[0]]
    assert scalar(db, "MATCH (:Many)-[r:NEXT]->(:Many) RETURN count(r)") == count - 1
    returned = rows(db, f"WITH 1 AS k CREATE {nodes} RETURN " +
                    ", ".join(f"n{i}.i AS c{i}" for i in range(count)))
    assert returned == [list(range(count))]


@pytest.mark.parametrize("statement, check, expected", [
    ("MATCH (n:Person) WITH collect(n) AS people UNWIND people AS p SET p.seen = true",
     "MATCH (n) WHERE n.seen RETURN count(n)", 2),
    ("MATCH (n:Person) WITH collect(n) AS ps WITH ps, size(ps) AS k UNWIND ps AS p SET p:Counted",
     "MATCH (n:Counted) RETURN count(n)", 2),
    ("MATCH (n:Person) WITH n ORDER BY n.name WITH collect(n)[1..] AS rest "
     "UNWIND rest AS p SET p.last = true", "MATCH (n) WHERE n.last RETURN n.name", "Bob"),
    ("MATCH (a {name: 'Ann'}), (b {name: 'Bob'}) WITH [a] + [b] AS ns "
     "WITH ns[0] AS x, ns[1] AS y CREATE (y)-[:LIKES]->(x)",
     "MATCH (b)-[:LIKES]->(a) RETURN [b.name, a.name]", ["Bob", "Ann"]),
    ("MATCH (a {name: 'Ann'}), (r:Robot) WITH r, [r] + collect(a) AS ns "
     "UNWIND ns AS n CREATE (n)-[:IN]->(:Box)", "MATCH (n)-[:IN]->() RETURN count(n)", 2),
    ("MATCH (n:Person) WITH collect(n) AS ps UNWIND ps AS p MERGE (p)-[:HAS]->(:Tag)",
     "MATCH ()-[h:HAS]->() RETURN count(h)", 2),
])
def test_entities_read_back_from_lists_can_be_changed_and_linked(db, statement, check, expected):
    db.execute(statement)
    assert scalar(db, check) == expected


@pytest.mark.parametrize("statement, message", [
    ("UNWIND [1, 2] AS x SET x.a = 1", "expected a node or an edge, found Int64"),
    ("UNWIND [1, 2] AS x CREATE (x)-[:R]->()", "'x' is not a node"),
    ("UNWIND [1, 2] AS x MERGE (x)-[:R]->()", "'x' is not a node"),
    ("MATCH ()-[r]->() WITH collect(r) AS rs UNWIND rs AS e SET e:Label", "'e' must be a node"),
    ("MATCH ()-[r]->() WITH collect(r) AS rs UNWIND rs AS e CREATE (e)-[:R]->()",
     "'e' is not a node"),
])
def test_changing_a_value_that_is_not_the_right_entity_is_refused(db, statement, message):
    with pytest.raises(RuntimeError, match=message):
        db.execute(statement)
    assert (db.node_count, db.edge_count) == (3, 1)


def test_a_failing_statement_changes_nothing(db):
    # The third row's value is a map, which no property may hold: the first two rows' changes
    # go too.
    with pytest.raises(RuntimeError):
        db.execute("UNWIND $values AS v MATCH (n {name: 'Ann'}) SET n.age = v CREATE (:Log)",
                   {"values": [1, 2, {"a": 1}]})
    assert scalar(db, "MATCH (n {name: 'Ann'}) RETURN n.age") == 30
    assert db.node_count == 3


def test_inside_a_transaction_changes_are_seen_inside_only_until_commit(db):
    tx = db.begin_transaction()
    tx.execute("MATCH (n {name: 'Ann'}) SET n.age = 40, n:Admin")
    tx.execute("MATCH (n:Robot) DETACH DELETE n")
    tx.execute("MATCH (a {name: 'Bob'}), (b {name: 'Ann'}) CREATE (a)-[:LIKES]->(b)")
    assert tx.execute("MATCH (n:Admin) RETURN n.age").scalar() == 40
    assert tx.execute("MATCH ()-[r]->() RETURN count(r)").scalar() == 2
    assert tx.execute("MATCH (n) RETURN count(n)").scalar() == 2
    assert scalar(db, "MATCH (n {name: 'Ann'}) RETURN n.age") == 30
    assert db.node_count == 3 and db.edge_count == 1
    tx.commit()
    assert scalar(db, "MATCH (n:Admin) RETURN n.age") == 40
    assert db.node_count == 2 and db.edge_count == 2


def test_a_failing_statement_in_a_transaction_rolls_back_only_itself(db):
    tx = db.begin_transaction()
    tx.execute("MATCH (n {name: 'Ann'}) SET n.age = 41")
    with pytest.raises(RuntimeError):
        tx.execute("MATCH (n {name: 'Ann'}) SET n.age = 99 WITH n DELETE n")
    assert tx.execute("MATCH (n {name: 'Ann'}) RETURN n.age").scalar() == 41
    tx.rollback()
    assert scalar(db, "MATCH (n {name: 'Ann'}) RETURN n.age") == 30


def test_a_constraint_made_earlier_in_a_transaction_checks_its_later_statements(db):
    # No committed constraint: only the transaction's own records say a check is due.
    tx = db.begin_transaction()
    for i in range(3):
        tx.execute("CREATE (:Tag {k: $k})", {"k": i})
    tx.execute("CREATE CONSTRAINT tag_k FOR (n:Tag) REQUIRE n.k IS UNIQUE")
    for i in range(3):
        tx.execute("CREATE (:Other {k: $k})", {"k": i})
    with pytest.raises(Exception, match="Unique constraint tag_k violated"):
        tx.execute("CREATE (:Tag {k: 1})")
    tx.execute("CREATE (:Tag {k: 3})")
    tx.commit()
    assert scalar(db, "MATCH (n:Tag) RETURN count(n)") == 4


def test_two_transactions_changing_one_node_conflict(db):
    first, second = db.begin_transaction(), db.begin_transaction()
    first.execute("MATCH (n {name: 'Ann'}) SET n.age = 1")
    second.execute("MATCH (n {name: 'Ann'}) REMOVE n:Person")
    first.commit()
    with pytest.raises(RuntimeError, match="Write-write conflict on entity Node"):
        second.commit()
    assert not second.is_active
    assert scalar(db, "MATCH (n:Person {name: 'Ann'}) RETURN n.age") == 1


def test_an_autocommit_statement_conflicts_with_a_committed_transaction(db):
    tx = db.begin_transaction()
    tx.execute("MATCH (n {name: 'Bob'}) SET n.age = 1")
    db.execute("MATCH (n {name: 'Bob'}) SET n.age = 2")
    with pytest.raises(RuntimeError, match="Write-write conflict"):
        tx.commit()
    assert scalar(db, "MATCH (n {name: 'Bob'}) RETURN n.age") == 2


def test_reopening_keeps_committed_statements_and_drops_failed_ones(tmp_path):
    path = str(tmp_path / "db")
    db = korvane.KorvaneDB(path)
    db.execute(SETUP)
    db.execute("MATCH (n {name: 'Ann'}) SET n.age = 31, n:Admin REMOVE n:Person")
    db.execute("MATCH ()-[r:KNOWS]->() SET r.since = 1")
    db.execute("MATCH (n:Robot) DETACH DELETE n")
    db.execute("MERGE (n:City {name: 'Oslo'})")
    with pytest.raises(RuntimeError):
        db.execute("MATCH (n {name: 'Bob'}) SET n.age = 0 WITH n DELETE n")
    tx = db.begin_transaction()
    tx.execute("MATCH (n:City) SET n.size = 700000")
    tx.commit()
    db.close()
    db = korvane.KorvaneDB.open(path)
    assert rows(db, "MATCH (n) RETURN n.name, n.age, labels(n) ORDER BY n.name") == [
        ["Ann", 31, ["Admin"]], ["Bob", 25, ["Person"]], ["Oslo", None, ["City"]]]
    assert scalar(db, "MATCH ()-[r:KNOWS]->() RETURN r.since") == 1
    assert scalar(db, "MATCH (n:City) RETURN n.size") == 700000
    db.close()


def test_a_committed_transaction_survives_a_hard_kill(tmp_path):
    path = str(tmp_path / "db")
    child = textwrap.dedent(f"""
        import os, signal, korvane
        db = korvane.KorvaneDB({path!r})
        db.execute({SETUP!r})
        tx = db.begin_transaction()
        tx.execute("MATCH (n {{name: 'Ann'}}) SET n.age = 77 REMOVE n:Person")
        tx.execute("MATCH (n:Robot) DETACH DELETE n")
        tx.commit()
        print("committed", flush=True)
        os.kill(os.getpid(), signal.SIGKILL)
    """)
    env = dict(os.environ)
    done = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, env=env)
    assert "committed" in done.stdout and done.returncode == -signal.SIGKILL
    db = korvane.KorvaneDB.open(path)
    assert rows(db, "MATCH (n {name: 'Ann'}) RETURN n.age, labels(n)") == [[77, []]]
    assert db.node_count == 2
    db.close()


def test_edges_by_node_id_are_looked_up_and_see_the_transaction(db):
    db.execute("UNWIND $pairs AS p MATCH (a) WHERE id(a) = p.s MATCH (b) WHERE id(b) = p.t "
               "CREATE (a)-[:PAIR]->(b)",
               {"pairs": [{"s": 0, "t": 1}, {"s": 1, "t": 7}, {"s": None, "t": 0}, {"s": 2, "t": 0}]})
    assert rows(db, "MATCH (a)-[:PAIR]->(b) RETURN a.name, b.name ORDER BY a.name") == [
        ["Ann", "Bob"], ["R2", "Ann"]]
    tx = db.begin_transaction()
    tx.execute("MATCH (n:Robot) DETACH DELETE n")
    assert tx.execute("UNWIND [0, 2] AS k MATCH (a) WHERE id(a) = k RETURN count(a)").scalar() == 1
    tx.rollback()
