"""Property indexes and unique constraints: statements, maintenance by every write path,
reopening, the plans that use them (through EXPLAIN), and PROFILE."""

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

    def test_existing_duplicates_block_the_constraint(self, db):
        db.create_node(["P"], {"email": 1})
        db.create_node(["P"], {"email": 1.0})
        with pytest.raises(Exception, match="Cannot create unique constraint"):
            db.execute("CREATE CONSTRAINT FOR (n:P) REQUIRE n.email IS UNIQUE")
        assert db.execute("SHOW INDEXES").to_list() == []

    def test_index_statements_stay_out_of_transactions(self, unique):
        tx = unique.begin_transaction()
        with pytest.raises(Exception, match="cannot run inside a transaction"):
            tx.execute("CREATE INDEX FOR (n:P) ON (n.k)")
        assert len(tx.execute("SHOW INDEXES")) == 1
        tx.rollback()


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
