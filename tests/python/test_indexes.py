"""Property indexes and unique constraints: statements, maintenance by every write path,
reopening, the plans that use them (through EXPLAIN), and PROFILE."""

import datetime
import os
import subprocess
import sys
import textwrap

import pytest

import korvane


def names(runner, where, params=None):
    query = f"MATCH (n:P) WHERE {where} RETURN n.name ORDER BY n.name"
    return [row["n.name"] for row in runner.execute(query, params or {}).to_list()]


def plan(runner, query, params=None):
    return [row["operator"] for row in runner.execute("EXPLAIN " + query, params or {}).to_list()]


def uses_index(runner, where, params=None):
    query = f"MATCH (n:P) WHERE {where} RETURN n"
    return any("IndexSeek" in line for line in plan(runner, query, params))


@pytest.fixture
def indexed(db):
    values = [("a", 1), ("b", 2), ("c", 2.0), ("d", "x"), ("e", "xy"), ("f", None), ("g", 3.5)]
    for name, k in values:
        props = {"name": name}
        if k is not None:
            props["k"] = props["k2"] = k  # k2: the same values, never indexed
        db.create_node(["P"], props)
    db.create_node(["Q"], {"name": "q", "k": 2})
    db.execute("CREATE INDEX k_index FOR (n:P) ON (n.k)")
    return db


# Each predicate answers the same through the index as over k2 (the same values, no index),
# over integers, floats, strings and missing values alike.
PREDICATES = [
    "n.k = 2", "n.k = 2.0", "2 = n.k", "n.k IN [1, 3.5, 'x']", "n.k > 1", "n.k <= 2",
    "n.k >= 'x'", "n.k < 'xz'", "n.k STARTS WITH 'x'", "n.k = $v", "n.k = null",
    "n.k = 2 AND n.name <> 'b'", "n.k > 1 AND n.k < 3",
]


@pytest.mark.parametrize("predicate", PREDICATES)
def test_index_seeks_answer_like_scans(indexed, predicate):
    params = {"v": 2}
    assert uses_index(indexed, predicate, params)
    assert not uses_index(indexed, predicate.replace("n.k", "n.k2"), params)
    assert names(indexed, predicate, params) == names(indexed, predicate.replace("n.k", "n.k2"), params)


def test_property_maps_and_merge_find_indexed_nodes(indexed):
    assert any("IndexSeek" in line for line in plan(indexed, "MATCH (n:P {k: 2}) RETURN n"))
    assert indexed.execute("MATCH (n:P {k: 2}) RETURN count(n)").scalar() == 2
    indexed.execute("MERGE (n:P {k: 'x'})")
    assert names(indexed, "n.k = 'x'") == ["d"]
    indexed.execute("UNWIND [7, 7.0, 8] AS v MERGE (:P {k: v})")   # finds its own creations
    tx = indexed.begin_transaction()
    tx.execute("MERGE (:P {k: 8})")
    tx.execute("MERGE (:P {k: 9})")
    tx.execute("MERGE (:P {k: 9})")
    tx.commit()
    count = "MATCH (n:P) WHERE n.k2 IS NULL AND n.k IN [7, 8, 9] RETURN count(n)"
    assert indexed.execute(count).scalar() == 3


def test_every_write_path_maintains_the_index(indexed):
    db = indexed
    db.set_node_property(0, "k", 40)                        # direct API
    db.create_node(["P"], {"name": "h", "k": 40})
    db.execute("CREATE (:P {name: 'i', k: 40})")             # query
    db.execute("MATCH (n:P {name: 'b'}) SET n.k = 40")
    db.execute("MATCH (n:P) WHERE n.name = 'g' SET n.k = 39 + 1")
    db.execute("MATCH (n:Q) SET n:P")                        # gains the label
    db.execute("MATCH (n:P {name: 'c'}) REMOVE n.k")
    db.execute("MATCH (n:P {name: 'i'}) DETACH DELETE n")
    assert names(db, "n.k = 40") == ["a", "b", "g", "h"]
    assert names(db, "n.k = 2") == ["q"]
    tx = db.begin_transaction()
    tx.execute("CREATE (:P {name: 'j', k: 40})")
    tx.execute("MATCH (n:P {name: 'a'}) SET n.k = 41")
    assert names(tx, "n.k = 40") == ["b", "g", "h", "j"]     # the overlay
    assert names(db, "n.k = 40") == ["a", "b", "g", "h"]     # others see the snapshot
    tx.rollback()
    assert names(db, "n.k = 40") == ["a", "b", "g", "h"]
    tx = db.begin_transaction()
    tx.execute("CREATE (:P {name: 'j', k: 40})")
    tx.commit()
    assert names(db, "n.k = 40") == ["a", "b", "g", "h", "j"]


def test_snapshot_older_than_the_index_does_not_use_it(db):
    db.create_node(["P"], {"name": "a", "k": 1})
    tx = db.begin_transaction()
    db.set_node_property(0, "k", 2)
    db.execute("CREATE INDEX FOR (n:P) ON (n.k)")
    assert not uses_index(tx, "n.k = 1")
    assert names(tx, "n.k = 1") == ["a"]
    assert uses_index(db, "n.k = 1")
    tx.rollback()


def test_statements_list_and_drop_indexes(indexed):
    db = indexed
    db.execute("CREATE INDEX FOR ()-[r:KNOWS]-() ON (r.since)")
    db.execute("CREATE CONSTRAINT name_unique FOR (n:P) REQUIRE n.name IS UNIQUE")
    rows = db.execute("SHOW INDEXES").to_list()
    assert [(r["name"], r["entity"], r["label"], r["property"], r["unique"]) for r in rows] == [
        ("k_index", "node", "P", "k", False),
        ("index_KNOWS_since", "edge", "KNOWS", "since", False),
        ("name_unique", "node", "P", "name", True),
    ]
    with pytest.raises(Exception, match="already exists"):
        db.execute("CREATE INDEX k_index FOR (n:P) ON (n.other)")
    db.execute("CREATE INDEX k_index IF NOT EXISTS FOR (n:P) ON (n.k)")
    with pytest.raises(Exception, match="use DROP CONSTRAINT"):
        db.execute("DROP INDEX name_unique")
    db.execute("DROP INDEX k_index")
    db.execute("DROP CONSTRAINT name_unique")
    db.execute("DROP INDEX k_index IF EXISTS")
    with pytest.raises(Exception, match="No index or constraint named k_index"):
        db.execute("DROP INDEX k_index")
    with pytest.raises(Exception, match="Invalid index statement"):
        db.execute("CREATE INDEX FOR (n:P) ON (m.k)")
    assert not uses_index(db, "n.k = 2")
    assert names(db, "n.k = 2") == ["b", "c"]


def test_indexes_survive_reopen(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.create_node(["P"], {"name": "a", "k": 1})
        db.execute("CREATE INDEX k_index FOR (n:P) ON (n.k)")
        db.execute("CREATE CONSTRAINT FOR (n:P) REQUIRE n.name IS UNIQUE")
        db.execute("CREATE (:P {name: 'b', k: 1})")
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert [r["name"] for r in db.execute("SHOW INDEXES").to_list()] == [
            "k_index", "constraint_P_name"]
        assert uses_index(db, "n.k = 1")
        assert names(db, "n.k = 1") == ["a", "b"]
        with pytest.raises(Exception, match="Unique constraint"):
            db.create_node(["P"], {"name": "a"})
        db.execute("DROP INDEX k_index")
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert [r["name"] for r in db.execute("SHOW INDEXES").to_list()] == ["constraint_P_name"]


class TestUniqueConstraints:
    @pytest.fixture
    def unique(self, db):
        db.create_node(["P"], {"email": "a@x"})
        db.create_node(["Q"], {"email": "a@x"})
        db.execute("CREATE CONSTRAINT email FOR (n:P) REQUIRE n.email IS UNIQUE")
        return db

    @pytest.mark.parametrize("statement", [
        "CREATE (:P {email: 'a@x'})",
        "CREATE (:P {email: 'c@x'}), (:P {email: 'c@x'})",
        "MATCH (n:Q) SET n:P",
        "CREATE (n:P) SET n.email = 'a@x'",
        "UNWIND [1, 2] AS i CREATE (:P {email: 'same'})",
    ])
    def test_autocommit_duplicates_are_rejected(self, unique, statement):
        with pytest.raises(Exception, match="Unique constraint email violated"):
            unique.execute(statement)
        assert unique.execute("MATCH (n:P) RETURN count(n)").scalar() == 1

    def test_allowed_changes(self, unique):
        unique.execute("CREATE (:P {email: 'c@x'})")
        unique.execute("MATCH (n:P {email: 'a@x'}) SET n.email = 'd@x'")
        unique.execute("CREATE (:P {email: 'a@x'})")        # freed above; the Q has it too
        unique.execute("MATCH (n:P {email: 'a@x'}) SET n.email = 'a@x'")
        unique.execute("CREATE (:P)")                        # no value: no conflict
        assert unique.execute("MATCH (n:P) RETURN count(n)").scalar() == 4

    def test_direct_api_duplicates_are_rejected(self, unique):
        with pytest.raises(Exception, match="Unique constraint email violated"):
            unique.create_node(["P"], {"email": "a@x"})
        fresh = unique.create_node(["P"])
        with pytest.raises(Exception, match="Unique constraint email violated"):
            unique.set_node_property(fresh.id if hasattr(fresh, "id") else fresh, "email", "a@x")

    def test_transaction_statement_fails_and_the_transaction_goes_on(self, unique):
        tx = unique.begin_transaction()
        tx.execute("CREATE (:P {email: 'c@x'})")
        with pytest.raises(Exception, match="Unique constraint email violated"):
            tx.execute("CREATE (:P {email: 'c@x'})")
        tx.commit()
        assert unique.execute("MATCH (n:P) RETURN count(n)").scalar() == 2

    def test_concurrent_transactions_conflict_at_commit(self, unique):
        first = unique.begin_transaction()
        second = unique.begin_transaction()
        first.execute("CREATE (:P {email: 'c@x'})")
        second.execute("CREATE (:P {email: 'c@x'})")
        first.commit()
        with pytest.raises(Exception, match="Unique constraint email violated"):
            second.commit()
        assert unique.execute("MATCH (n:P) RETURN count(n)").scalar() == 2

    @pytest.mark.parametrize("first,second,blocks", [
        (1, 1.0, True), ("a", "a", True), (True, True, True), ([1, 2], [1, 2], True),
        (datetime.date(2020, 1, 2), datetime.date(2020, 1, 2), True),
        (2**53, 2**53 + 1, False),                 # one key as doubles, two values
        ("a", "b", False), (1, "1", False),
    ])
    def test_existing_duplicates_block_the_constraint(self, db, first, second, blocks):
        db.create_node(["P"], {"email": first})
        db.create_node(["Q"], {"email": first})    # another label: never a duplicate
        db.create_node(["P"], {"email": second})
        statement = "CREATE CONSTRAINT FOR (n:P) REQUIRE n.email IS UNIQUE"
        if not blocks:
            db.execute(statement)
            return
        with pytest.raises(Exception, match="Cannot create unique constraint"):
            db.execute(statement)
        assert db.execute("SHOW INDEXES").to_list() == []

    def test_constraint_created_in_a_transaction_checks_its_writes(self, unique):
        tx = unique.begin_transaction()
        tx.execute("CREATE (:Q {email: 'a@x'})")
        with pytest.raises(Exception, match="Unique constraint q_email violated"):
            tx.execute("CREATE CONSTRAINT q_email FOR (n:Q) REQUIRE n.email IS UNIQUE")
        tx.execute("MATCH (n:Q) WHERE id(n) = 1 DELETE n")
        tx.execute("CREATE CONSTRAINT q_email FOR (n:Q) REQUIRE n.email IS UNIQUE")
        with pytest.raises(Exception, match="Unique constraint q_email violated"):
            tx.execute("CREATE (:Q {email: 'a@x'})")
        tx.commit()
        with pytest.raises(Exception, match="Unique constraint q_email violated"):
            unique.execute("CREATE (:Q {email: 'a@x'})")

    # Statements of one transaction, each with whether it breaks a constraint; the failing
    # ones are undone and the transaction goes on to commit. Each statement is checked against
    # what the earlier ones left, committed nodes included.
    Q_UNIQUE = "CREATE CONSTRAINT q FOR (n:Q) REQUIRE n.email IS UNIQUE"
    SEQUENCES = [
        [("CREATE (:P {email: 'c@x'})", False), ("CREATE (:P {email: 'c@x'})", True),
         ("CREATE (:P {email: 'd@x'})", False), ("CREATE (:P {email: 1}), (:P {email: 1.0})", True)],
        [("CREATE (:P {email: 'c@x'})", False),
         ("MATCH (n:P {email: 'c@x'}) SET n.email = 'd@x'", False),
         ("CREATE (:P {email: 'c@x'})", False), ("CREATE (:P {email: 'd@x'})", True)],
        [("MATCH (n:P {email: 'a@x'}) REMOVE n:P", False), ("CREATE (:P {email: 'a@x'})", False),
         ("MATCH (n:Q) SET n:P", True), ("MATCH (n:Q) SET n.email = 'q@x'", False),
         ("MATCH (n:Q) SET n:P", False)],
        [("MATCH (n:P) DETACH DELETE n", False), ("CREATE (:P {email: 'a@x'})", False),
         ("CREATE (:P {email: 'a@x'})", True)],
        [(Q_UNIQUE, False), ("CREATE (:Q {email: 'a@x'})", True),
         ("CREATE (:Q {email: 'z'})", False), ("CREATE (:Q {email: 'z'})", True),
         ("MATCH (n:Q {email: 'z'}) SET n.email = 'y'", False), ("CREATE (:Q {email: 'z'})", False),
         ("MATCH (n:Q {email: 'a@x'}) REMOVE n.email", False), ("CREATE (:Q {email: 'a@x'})", False)],
        [("MATCH (n:Q) SET n.email = 'z'", False), (Q_UNIQUE, False),
         ("CREATE (:Q {email: 'a@x'})", False), ("CREATE (:Q {email: 'z'})", True),
         ("MATCH (n:Q {email: 'z'}) REMOVE n:Q", False), ("CREATE (:Q {email: 'z'})", False)],
    ]

    @pytest.mark.parametrize("sequence", SEQUENCES)
    def test_each_statement_is_checked_against_the_earlier_ones(self, unique, sequence):
        tx = unique.begin_transaction()
        for statement, breaks in sequence:
            if breaks:
                with pytest.raises(Exception, match="Unique constraint .* violated"):
                    tx.execute(statement)
            else:
                tx.execute(statement)
        tx.commit()
        for label in ["P", "Q"]:
            emails = [r["e"] for r in unique.execute(
                f"MATCH (n:{label}) WHERE n.email IS NOT NULL RETURN n.email AS e").to_list()]
            if label == "P" or any(s == self.Q_UNIQUE for s, _ in sequence):
                assert len(emails) == len(set(emails))

    def test_statements_after_another_commit_check_against_it(self, unique):
        tx = unique.begin_transaction()
        tx.execute(self.Q_UNIQUE)
        tx.execute("MATCH (n:Q) SET n.email = 'q@x'")
        tx.execute("CREATE (:P {email: 'c@x'})")
        unique.execute("CREATE (:P {email: 'd@x'})")
        with pytest.raises(Exception, match="Unique constraint email violated"):
            tx.execute("CREATE (:P {email: 'd@x'})")
        tx.execute("CREATE (:P {email: 'e@x'})")
        unique.execute("CREATE (:P {email: 'e@x'})")
        with pytest.raises(Exception, match="Unique constraint email violated"):
            tx.commit()

    def test_constraint_fails_at_commit_when_others_broke_it(self, unique):
        tx = unique.begin_transaction()
        tx.execute("CREATE CONSTRAINT q_email FOR (n:Q) REQUIRE n.email IS UNIQUE")
        unique.execute("CREATE (:Q {email: 'a@x'})")
        with pytest.raises(Exception, match="Cannot create unique constraint q_email"):
            tx.commit()
        assert [r["name"] for r in unique.execute("SHOW INDEXES").to_list()] == ["email"]


def show(runner):
    return [(r["name"], r["entries"]) for r in runner.execute("SHOW INDEXES").to_list()]


def test_index_statements_in_transactions_commit_and_roll_back_with_it(indexed):
    db = indexed
    tx = db.begin_transaction()
    tx.execute("CREATE INDEX name_index FOR (n:P) ON (n.name)")
    tx.execute("DROP INDEX k_index")
    assert show(tx) == [("name_index", None)]                # its own view: not built yet
    assert show(db) == [("k_index", 6)]                      # others: nothing changed yet
    assert names(tx, "n.name = 'b'") == ["b"]
    with pytest.raises(Exception, match="No index or constraint named k_index"):
        tx.execute("DROP INDEX k_index")
    tx.rollback()
    assert show(db) == [("k_index", 6)]

    tx = db.begin_transaction()
    tx.execute("CREATE (:P {name: 'z', k: 2})")
    tx.execute("CREATE INDEX name_index FOR (n:P) ON (n.name)")
    tx.execute("CREATE (:P {name: 'y'})")
    tx.commit()
    assert show(db) == [("k_index", 7), ("name_index", 9)]
    assert uses_index(db, "n.name = 'y'")
    assert names(db, "n.name = 'y'") == ["y"]


def test_concurrent_index_changes_conflict_at_commit(indexed):
    first, second = indexed.begin_transaction(), indexed.begin_transaction()
    first.execute("CREATE INDEX twice FOR (n:P) ON (n.name)")
    second.execute("CREATE INDEX twice FOR (n:P) ON (n.name)")
    first.commit()
    with pytest.raises(Exception, match="named twice already exists"):
        second.commit()
    tx = indexed.begin_transaction()
    tx.execute("DROP INDEX twice")
    indexed.execute("DROP INDEX twice")
    with pytest.raises(Exception, match="No index or constraint named twice"):
        tx.commit()


# Each change, in autocommit and in a transaction rolled back, and the index's entries after
# it: only P nodes holding k are listed, while the Q node shares the property name.
LABEL_CHANGES = [
    ("MATCH (n:Q) SET n:P", 7),
    ("MATCH (n:P {name: 'a'}) REMOVE n:P", 5),
    ("MATCH (n:P {name: 'a'}) SET n:Q", 6),                   # a second label: no change
    ("MATCH (n:Q) SET n.k = 5", 6),
    ("CREATE (:Q {k: 2})", 6),
    ("CREATE (:Q:P {k: 2})", 7),
    ("MATCH (n:P {name: 'b'}) SET n:Q REMOVE n:P", 5),
    ("MATCH (n:P {name: 'b'}) REMOVE n.k", 5),
    ("MATCH (n:P {name: 'f'}) SET n.k = 1", 7),               # f had no k
    ("MATCH (n:P {name: 'b'}) DETACH DELETE n", 5),
    ("MATCH (n:Q) SET n:P REMOVE n.k", 6),
]


@pytest.mark.parametrize("statement,entries", LABEL_CHANGES)
def test_an_index_lists_only_its_label(indexed, statement, entries):
    tx = indexed.begin_transaction()
    tx.execute(statement)
    tx.rollback()
    assert show(indexed) == [("k_index", 6)]
    indexed.execute(statement)
    assert show(indexed) == [("k_index", entries)]
    assert indexed.execute("MATCH (n:P) WHERE n.k IS NOT NULL RETURN count(n)").scalar() == entries
    assert names(indexed, "n.k = 2") == names(indexed, "n.k + 0 = 2")


def test_replaced_values_leave_the_index(indexed):
    db = indexed
    for value in range(50):
        db.execute("MATCH (n:P {name: 'a'}) SET n.k = $v", {"v": value})
    db.execute("MATCH (n:P {name: 'b'}) DETACH DELETE n")
    db.execute("MATCH (n:P {name: 'c'}) REMOVE n.k")
    assert show(db) == [("k_index", 4)]                      # the Q's value is not listed
    reader = db.begin_transaction()                          # an older snapshot keeps them
    db.execute("MATCH (n:P {name: 'd'}) SET n.k = 'changed'")
    assert names(reader, "n.k = 'x'") == ["d"]
    assert names(db, "n.k = 'x'") == []
    reader.rollback()
    db.execute("MATCH (n:P {name: 'e'}) SET n.k = 'changed too'")  # no reader left
    assert show(db) == [("k_index", 4)]


def test_index_definitions_are_logged_with_the_graph(tmp_path):
    """Index changes go through the log and the snapshots: a crash keeps each one together
    with the graph changes before it, and no separate file is written."""
    subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import os, sys, korvane
        db = korvane.KorvaneDB(sys.argv[1])
        db.create_node(["P"], {"k": 1})
        db.execute("CREATE INDEX first FOR (n:P) ON (n.k)")
        db.execute("CREATE CONSTRAINT one_name FOR (n:P) REQUIRE n.name IS UNIQUE")
        db.checkpoint()
        db.execute("DROP INDEX first")
        db.execute("CREATE INDEX second FOR ()-[r:R]-() ON (r.w)")
        tx = db.begin_transaction()
        tx.execute("CREATE (:P {k: 2, name: 'n'})")
        tx.execute("CREATE INDEX third FOR (n:P) ON (n.k)")
        tx.commit()
        tx = db.begin_transaction()
        tx.execute("CREATE INDEX lost FOR (n:P) ON (n.name)")
        os._exit(0)  # no close: the log after the snapshot must be replayed
        """), str(tmp_path)], check=True, env=dict(os.environ))
    assert not (tmp_path / "indexes").exists()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert show(db) == [("one_name", 1), ("second", 0), ("third", 2)]
        assert names(db, "n.k = 2") == ["n"] and uses_index(db, "n.k = 2")
        with pytest.raises(Exception, match="Unique constraint one_name"):
            db.create_node(["P"], {"name": "n"})
        db.checkpoint()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert show(db) == [("one_name", 1), ("second", 0), ("third", 2)]


def test_an_older_index_file_moves_into_the_log(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.create_node(["P"], {"name": "a", "k": 1})
    (tmp_path / "indexes").write_text("node\tplain\tk_index\tP\tk\n"
                                      "node\tunique\tone%09name\tP\tname\n")
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert show(db) == [("k_index", 1), ("one\tname", 1)]
    assert not (tmp_path / "indexes").exists()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert show(db) == [("k_index", 1), ("one\tname", 1)]


@pytest.fixture
def weighted(db):
    people = [db.create_node(["P"], {"name": f"p{i}"}).id for i in range(3)]
    other = db.create_node(["O"], {"name": "o"}).id
    ends = [(0, 1), (1, 2), (2, 0), (0, 0), (1, 0)]
    weights = [1, 2, 2.0, 9.5, "x", None, 9.9, 3]
    for i, w in enumerate(weights):
        src, dst = ends[i % len(ends)]
        props = {} if w is None else {"w": w, "w2": w}  # w2: the same values, never indexed
        db.create_edge(people[src], people[dst], "R", props)
    db.create_edge(other, people[0], "R", {"w": 9.9, "w2": 9.9})   # from a node of no label P
    db.create_edge(people[0], people[1], "S", {"w": 2, "w2": 2})   # another type
    db.execute("CREATE INDEX r_w FOR ()-[r:R]-() ON (r.w)")
    return db


EDGE_QUERIES = [
    "MATCH (a:P)-[k:R]->(b) WHERE k.w > 9 RETURN a.name, b.name",
    "MATCH (a:P)<-[k:R]-(b) WHERE k.w > 9 RETURN a.name, b.name",
    "MATCH (a:P)-[k:R]->(b) WHERE k.w = 2 AND b.name <> 'p0' RETURN a.name, b.name",
    "MATCH (a)-[k:R]->(b:P) WHERE k.w IN [1, 'x', 9.9] RETURN a.name, b.name",
    "MATCH (a:P)-[k:R]->(b) WHERE k.w STARTS WITH 'x' RETURN a.name, b.name",
    "MATCH (a:P)-[k:R]->(b) WHERE k.w <= 2 RETURN a.name, b.name",
]


def edge_rows(runner, query):
    return sorted(tuple(sorted(r.items())) for r in runner.execute(query).to_list())


def edge_start(runner, query):
    operators = [line.strip().split(" ")[0] for line in plan(runner, query)]
    return next((o for o in operators if o in ("EdgeIndexSeek", "EdgeScan", "Expand")), None)


@pytest.mark.parametrize("query", EDGE_QUERIES)
def test_edge_seeks_and_scans_answer_like_expands(weighted, query):
    unindexed = query.replace("k.w", "k.w2")
    expanded = query.replace("k.w", "coalesce(k.w2, null)")  # no look-up: a plain expand
    assert [edge_start(weighted, q) for q in (query, unindexed, expanded)] == [
        "EdgeIndexSeek", "EdgeScan", "Expand"]
    rows = [edge_rows(weighted, q) for q in (query, unindexed, expanded)]
    assert rows[0] == rows[1] == rows[2]
    seek_rows = [p["rows_out"] for p in weighted.execute("PROFILE " + query).profile
                 if "EdgeIndexSeek" in p["operator"]]
    assert seek_rows[0] < 9                        # the index's candidates, not every R edge
    tx = weighted.begin_transaction()              # the overlay: new, changed, deleted edges
    tx.execute("MATCH (a:P {name: 'p1'}), (b:P {name: 'p2'}) "
               "CREATE (a)-[:R {w: 9.7, w2: 9.7}]->(b)")
    tx.execute("MATCH ()-[k:R]->() WHERE k.w2 = 2 SET k.w = 9.8, k.w2 = 9.8")
    tx.execute("MATCH ()-[k:R]->() WHERE k.w2 = 1 DELETE k")
    assert edge_rows(tx, query) == edge_rows(tx, unindexed) == edge_rows(tx, expanded)
    tx.execute("MATCH (n:P {name: 'p2'}) DETACH DELETE n")
    tx.execute("MATCH (n:P {name: 'p1'}) REMOVE n:P")
    assert edge_rows(tx, query) == edge_rows(tx, unindexed) == edge_rows(tx, expanded)
    tx.rollback()


# Shapes beyond one type from a scan: several types each with an index, and an edge further
# along a pattern (a seek joined with the pattern's rows). Undirected and a type without an
# index keep their expand.
EDGE_SHAPES = [
    ("MATCH (a:P)-[k:R|S]->(b) WHERE k.w <= 2 RETURN a.name, b.name", True),
    ("MATCH (a)<-[k:S|R]-(b:P) WHERE k.w = 2 RETURN a.name, b.name", True),
    ("MATCH (a:P)-[:S]->(b)-[k:R]->(c) WHERE k.w > 9 RETURN a.name, b.name, c.name", True),
    ("MATCH (a:P)-[j:R]->(b)<-[k:R]-(c) WHERE k.w = 'x' AND j.w2 <> 3 "
     "RETURN a.name, b.name, c.name, j.w2", True),
    ("MATCH (a:P)-[k:R|T]->(b) WHERE k.w <= 2 RETURN a.name, b.name", False),
    ("MATCH (a:P)-[k:R]-(b) WHERE k.w > 9 RETURN a.name, b.name", False),
]


@pytest.mark.parametrize("query,seeks", EDGE_SHAPES)
def test_edge_seeks_serve_more_shapes(weighted, query, seeks):
    weighted.execute("CREATE INDEX s_w FOR ()-[s:S]-() ON (s.w)")
    weighted.execute("MATCH (a:P {name: 'p1'}), (b:P {name: 'p2'}) "
                     "CREATE (a)-[:S {w: 9.9, w2: 9.9}]->(b), (b)-[:T {w: 1, w2: 1}]->(a)")
    unindexed = query.replace("k.w", "k.w2")
    expanded = query.replace("k.w", "coalesce(k.w2, null)")
    uses = ["EdgeIndexSeek" in " ".join(plan(weighted, q)) for q in (query, unindexed, expanded)]
    assert uses == [seeks, False, False]
    rows = [edge_rows(weighted, q) for q in (query, unindexed, expanded)]
    assert rows[0] == rows[1] == rows[2] != []
    tx = weighted.begin_transaction()
    tx.execute("MATCH (a:P {name: 'p2'}), (b:P {name: 'p0'}) "
               "CREATE (a)-[:R {w: 9.7, w2: 9.7}]->(b), (a)-[:S {w: 2, w2: 2}]->(b)")
    tx.execute("MATCH ()-[k:R]->() WHERE k.w2 = 1 SET k.w = 9.8, k.w2 = 9.8")
    tx.execute("MATCH ()-[k]->() WHERE k.w2 = 3 DELETE k")
    assert edge_rows(tx, query) == edge_rows(tx, unindexed) == edge_rows(tx, expanded)
    tx.execute("MATCH (n:P {name: 'p2'}) DETACH DELETE n")
    assert edge_rows(tx, query) == edge_rows(tx, unindexed) == edge_rows(tx, expanded)
    tx.rollback()


def test_edge_scan_only_when_the_start_label_holds_most_nodes(weighted):
    for i in range(10):
        weighted.create_node(["O"], {"name": f"o{i}"})
    query = "MATCH (a:P)-[k:R]->(b) WHERE k.w2 > 9 RETURN a.name, b.name"
    assert edge_start(weighted, query) == "Expand"
    assert edge_start(weighted, query.replace("(a:P)", "(a)")) == "EdgeScan"


def test_explain_and_profile(db):
    for i in range(10):
        db.create_node(["P"], {"name": f"p{i}", "k": i})
    explained = db.execute("EXPLAIN MATCH (n:P) WHERE n.k > 6 RETURN n.name")
    assert explained.columns == ["operator", "estimated_rows"]
    assert [r["operator"] for r in explained.to_list()] == [
        "Project [n.name AS n.name]", "  Filter (n.k > 6)", "    Scan n:P"]
    assert explained.to_list()[2]["estimated_rows"] == 10
    profiled = db.execute("PROFILE MATCH (n:P) WHERE n.k > 6 RETURN n.name")
    assert sorted(r["n.name"] for r in profiled.to_list()) == ["p7", "p8", "p9"]
    assert [(p["operator"].strip(), p["rows_in"], p["rows_out"]) for p in profiled.profile] == [
        ("Project [n.name AS n.name]", 3, 3), ("Filter (n.k > 6)", 10, 3), ("Scan n:P", 0, 10)]
    assert all(p["time_ms"] >= 0 for p in profiled.profile)
    assert db.execute("MATCH (n:P) RETURN n").profile == []


def test_planner_starts_from_the_selective_side(db):
    for i in range(50):
        db.create_node(["Big"], {"k": i})
    db.create_node(["Small"], {"k": 3})
    for query in ["MATCH (a:Big), (b:Small) WHERE a.k = b.k RETURN a.k, b.k",
                  "MATCH (b:Small), (a:Big) WHERE a.k = b.k RETURN a.k, b.k"]:
        lines = plan(db, query)
        scans = [line.strip() for line in lines if "Scan" in line]
        assert scans == ["Scan b:Small", "Scan a:Big"], lines
        assert db.execute(query).to_list() == [{"a.k": 3, "b.k": 3}]


@pytest.mark.parametrize("predicate", ["k.w > 1.5", "k.w <= 2", "k.w = 2", "k.w <> 2.0",
                                       "1.5 < k.w", "k.w >= 'b'"])
def test_edge_property_filters_read_columns_like_the_overlay(db, predicate):
    a = db.create_node(["P"]).id
    for w in [1, 2, 2.0, 2.5, float("nan"), "a", "b", None, 3]:
        db.create_edge(a, a, "KNOWS", {} if w is None else {"w": w})
    query = f"MATCH (:P)-[k:KNOWS]->() WHERE {predicate} RETURN count(k)"
    committed = db.execute(query).scalar()
    tx = db.begin_transaction()
    tx.execute("MATCH (n:P) CREATE (n)-[:OTHER]->(n)")  # an edge change: no column reads
    assert tx.execute(query).scalar() == committed
    tx.rollback()


# An edge scan leaves out the edges whose value cannot meet the conjunct before making rows:
# over values of every kind it keeps exactly what the filter keeps.
@pytest.mark.parametrize("predicate", [
    "k.w > 1.5", "k.w <= 2", "k.w = 2", "k.w = 2.0", "k.w IN [2, 'a', true, null]",
    "k.w >= 'b'", "k.w < 'b'", "k.w STARTS WITH 'a'", "k.w = true", "k.w > false",
    "k.w >= 9007199254740993", "k.w = 9007199254740993", "k.w > null", "k.w = null",
    "k.w < $nan", "k.w >= $nan",
])
def test_edge_scans_keep_what_the_filter_keeps(db, predicate):
    a = db.create_node(["P"]).id
    values = [1, 2, 2.0, 2.5, float("nan"), "a", "ab", "b", None, 3, True, False, [2],
              9007199254740992, 9007199254740993, 9007199254740993.0]
    for w in values:
        db.create_edge(a, a, "KNOWS", {} if w is None else {"w": w})
    query = f"MATCH (:P)-[k:KNOWS]->() WHERE {predicate} RETURN count(k)"
    reference = query.replace("k.w", "coalesce(k.w, null)")
    params = {"nan": float("nan")}
    assert "EdgeScan" in " ".join(plan(db, query, params))
    assert "EdgeScan" not in " ".join(plan(db, reference, params))
    assert db.execute(query, params).scalar() == db.execute(reference, params).scalar()
