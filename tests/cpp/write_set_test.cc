// The write set's change primitives, its overlay as every read sees it, savepoints, the
// plain-delete rule, conflicts at commit and the log of a committed write set.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/database.h"

namespace korvane {
namespace {

// Each call opens a separate in-memory database, so the conflict test can replace `db` with a new
// one and start every case from an untouched graph.
std::shared_ptr<Database> memory_db() { return *Database::open(DatabaseConfig::in_memory()); }

// Collects node ids in the order the view visits them; the tests compare against ordered vectors,
// so their expectations depend on that visiting order.
std::vector<uint64_t> ids_with_label(const ReadView& view, uint32_t label) {
    std::vector<uint64_t> ids;
    view.for_each_node_with_label(label, [&](NodeId id) { ids.push_back(id.value); });
    return ids;
}

// Keeps only the edge ids and drops the neighbour node the callback also receives. Direction::Both
// gathers edges at either end of the node.
std::vector<uint64_t> edges_of(const ReadView& view, NodeId node, Direction direction) {
    std::vector<uint64_t> ids;
    view.for_each_edge(node, direction, [&](EdgeId id, NodeId) { ids.push_back(id.value); });
    return ids;
}

// a -KNOWS-> b, a:Person {age: 30}, b:Person, c.
class WriteSetTest : public ::testing::Test {
protected:
    // The nodes are created in order a, b, c on an empty store, and later expectations rely on
    // that: a plain-delete error names a as node 0. Ids are resolved through the store after the
    // entities exist. admin_label is looked up even though no node carries Admin at this point.
    void SetUp() override {
        std::vector<std::string> person{"Person"};
        PropertyInput age{{"age", Value(30)}};
        a = *db->create_node(person, &age);
        b = *db->create_node(person);
        c = *db->create_node({});
        e = *db->create_edge(a, b, "KNOWS");
        LpgStore& store = db->store();
        person_label = store.label_id("Person");
        admin_label = store.label_id("Admin");
        age_key = store.property_key_id("age");
        knows = store.edge_type_id("KNOWS");
    }
    // Runs f(view) on the transaction's view.
    template <typename F>
    auto in(WriteSet& tx, F&& f) {
        // The view passed to f shows the store with tx's uncommitted changes laid over it, which
        // is how each test inspects its own changes before commit; f's result is returned
        // unchanged.
        return db->read_in(tx, std::forward<F>(f));
    }

    std::shared_ptr<Database> db = memory_db();
    NodeId a, b, c;
    EdgeId e;
    // These stay zero until SetUp resolves them, and the conflict test overwrites them again when
    // it calls SetUp for each case.
    uint32_t person_label = 0, admin_label = 0, age_key = 0, knows = 0;
};

TEST_F(WriteSetTest, EveryReadInsideSeesTheChangesAndNoReadOutsideDoes) {
    WriteSet tx = db->begin_transaction();
    in(tx, [&](const ReadView& v) {
        // Adds a new edge c -> a that carries age 1. Together with the deletion of e below, it is
        // the only edge left in the overlay.
        auto created = tx.create_edge(v, db->store(), c, a, knows, {{age_key, Value(1)}});
        ASSERT_TRUE(created);
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(31)));
        ASSERT_TRUE(tx.add_label(v, c, person_label));
        // Removing Person from b and adding it to c turns the Person set from {a, b} into {a, c}.
        ASSERT_TRUE(tx.remove_label(v, b, person_label));
        // With e deleted, every edge a has in either direction is the one created above, so
        // edge_count drops to 1 even though nothing is committed.
        ASSERT_TRUE(tx.delete_edge(v, e));
        EXPECT_EQ(*v.node_property(a, age_key), Value(31));
        EXPECT_EQ(ids_with_label(v, person_label), (std::vector<uint64_t>{a.value, c.value}));
        EXPECT_EQ(edges_of(v, a, Direction::Both), (std::vector<uint64_t>{created->value}));
        EXPECT_EQ(v.degree(c, Direction::Outgoing), 1u);
        EXPECT_EQ(*v.edge_property(*created, age_key), Value(1));
        EXPECT_EQ(v.edge_count(), 1u);
        EXPECT_FALSE(v.has_edge(e));
    });
    // A plain read outside the transaction sees only committed state: age 30, Person on a and b,
    // and edge e.
    db->read([&](const ReadView& v) {
        EXPECT_EQ(*v.node_property(a, age_key), Value(30));
        EXPECT_EQ(ids_with_label(v, person_label), (std::vector<uint64_t>{a.value, b.value}));
        EXPECT_EQ(edges_of(v, a, Direction::Both), (std::vector<uint64_t>{e.value}));
    });
    // Only after the commit do readers outside the transaction see all five changes.
    ASSERT_TRUE(db->commit_writes(tx));
    db->read([&](const ReadView& v) {
        EXPECT_EQ(*v.node_property(a, age_key), Value(31));
        EXPECT_EQ(ids_with_label(v, person_label), (std::vector<uint64_t>{a.value, c.value}));
        EXPECT_EQ(v.edge_count(), 1u);
        EXPECT_EQ(edges_of(v, c, Direction::Outgoing).size(), 1u);
    });
}

TEST_F(WriteSetTest, NullRemovesAPropertyAndEqualValuesRecordNothing) {
    WriteSet tx = db->begin_transaction();
    in(tx, [&](const ReadView& v) {
        // Writing the value a node already holds, or adding a label it already has, records
        // nothing, so the write set stays empty.
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(30)));
        ASSERT_TRUE(tx.add_label(v, a, person_label));
        EXPECT_TRUE(tx.empty());
        // Value(30.0) does not compare equal to Value(30), so this write is recorded; the null
        // write that follows removes age and is recorded too, giving the two records checked
        // below.
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(30.0)));  // a different value
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value()));
        EXPECT_EQ(v.node_property(a, age_key), nullptr);
    });
    EXPECT_EQ(tx.records().size(), 2u);
}

TEST_F(WriteSetTest, RollingBackToASavepointUndoesOnlyLaterChanges) {
    WriteSet tx = db->begin_transaction();
    NodeId created;
    in(tx, [&](const ReadView& v) {
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(40)));
        created = tx.create_node(db->store(), std::vector<uint32_t>{person_label}, {});
    });
    // The record count is taken before the savepoint so the test can check that rolling back
    // truncates exactly the later records.
    const size_t records = tx.records().size();
    auto savepoint = tx.savepoint();
    in(tx, [&](const ReadView& v) {
        ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(50)));
        ASSERT_TRUE(tx.set_node_property(v, created, age_key, Value(1)));
        ASSERT_TRUE(tx.add_label(v, b, admin_label));
        ASSERT_TRUE(tx.create_edge(v, db->store(), created, a, knows, {}));
        // A detach delete of b also removes e. That is why, after the rollback, e must reappear
        // and b must still exist.
        ASSERT_TRUE(tx.delete_node(v, b, WriteSet::DeleteMode::Detach));
        tx.create_node(db->store(), std::vector<uint32_t>{person_label}, {});
    });
    // Undoes every change made after the savepoint. Worked through: a's age goes back to 40,
    // created loses its age, b loses Admin and is restored along with e, and the second created
    // node and the new edge vanish.
    tx.rollback_to(savepoint);
    EXPECT_EQ(tx.records().size(), records);
    in(tx, [&](const ReadView& v) {
        EXPECT_EQ(*v.node_property(a, age_key), Value(40));
        EXPECT_EQ(v.node_property(created, age_key), nullptr);
        EXPECT_TRUE(v.has_node(b));
        EXPECT_FALSE(v.node_has_label(b, admin_label));
        EXPECT_TRUE(v.has_edge(e));
        EXPECT_EQ(edges_of(v, a, Direction::Both), (std::vector<uint64_t>{e.value}));
        // Four nodes remain: a, b and c from SetUp plus the node created before the savepoint.
        EXPECT_EQ(v.node_count(), 4u);
        EXPECT_EQ(v.edge_count(), 1u);
        EXPECT_EQ(ids_with_label(v, person_label),
                  (std::vector<uint64_t>{a.value, b.value, created.value}));
    });
    // A later statement changes the same entities again and is kept.
    auto next = tx.savepoint();
    in(tx, [&](const ReadView& v) { ASSERT_TRUE(tx.set_node_property(v, a, age_key, Value(60))); });
    // Releasing the savepoint keeps the age-60 write, so the commit stores 60 rather than 40.
    tx.release(next);
    ASSERT_TRUE(db->commit_writes(tx));
    EXPECT_EQ(*db->get_node(a)->get_property("age"), Value(60));
    EXPECT_EQ(db->node_count(), 4u);
}

TEST_F(WriteSetTest, APlainDeleteMustLeaveNoEdgeByTheStatementsEnd) {
    WriteSet tx = db->begin_transaction();
    in(tx, [&](const ReadView& v) {
        ASSERT_TRUE(tx.delete_node(v, a, WriteSet::DeleteMode::Plain));
        // A node already deleted in this transaction cannot be deleted again.
        EXPECT_FALSE(tx.delete_node(v, a, WriteSet::DeleteMode::Plain));  // once
        // The plain-delete rule is checked at the end of the statement, not at the delete itself.
        // a still has e at that point, so the check is refused with a query error naming node 0.
        auto refused = tx.check_plain_deletes(v);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().query_error()->message,
                  "Cannot delete node 0: it still has edges; use DETACH DELETE");
    });
    WriteSet other = db->begin_transaction();
    in(other, [&](const ReadView& v) {
        ASSERT_TRUE(other.delete_node(v, a, WriteSet::DeleteMode::Plain));
        // Deleting e in the same statement leaves a with no edges, so the end-of-statement check
        // passes.
        ASSERT_TRUE(other.delete_edge(v, e));
        EXPECT_TRUE(other.check_plain_deletes(v));
        // Changing a deleted entity is an error, not a silent no-op.
        EXPECT_FALSE(other.set_node_property(v, a, age_key, Value(1)));
        // A new edge may not point at a node deleted earlier in the transaction.
        EXPECT_FALSE(other.create_edge(v, db->store(), b, a, knows, {}));
    });
    ASSERT_TRUE(db->commit_writes(other));
    // Only `other` was committed, so both a and e are gone, while the refused transaction `tx`
    // left nothing behind.
    EXPECT_EQ(db->edge_count(), 0u);
    EXPECT_FALSE(db->get_node(a));
}

// Each row: what the first transaction does to the graph, what the second does; whether the
// second commit is a conflict.
TEST_F(WriteSetTest, ConflictsCoverEveryChangedEntityButNotAddedEdges) {
    using Change = std::function<void(WriteSet&, const ReadView&)>;
    // Builds a Change that sets age 99 on the node passed in; n is captured by value, so each
    // table row keeps its own node.
    auto set_age = [&](NodeId n) {
        return Change([=, this](WriteSet& w, const ReadView& v) {
            ASSERT_TRUE(w.set_node_property(v, n, age_key, Value(99)));
        });
    };
    Change label_b = [&](WriteSet& w, const ReadView& v) { ASSERT_TRUE(w.add_label(v, b, admin_label)); };
    Change unlabel_b = [&](WriteSet& w, const ReadView& v) {
        ASSERT_TRUE(w.remove_label(v, b, person_label));
    };
    Change edge_prop = [&](WriteSet& w, const ReadView& v) {
        ASSERT_TRUE(w.set_edge_property(v, e, age_key, Value(2)));
    };
    Change delete_edge = [&](WriteSet& w, const ReadView& v) { ASSERT_TRUE(w.delete_edge(v, e)); };
    Change delete_c = [&](WriteSet& w, const ReadView& v) {
        ASSERT_TRUE(w.delete_node(v, c, WriteSet::DeleteMode::Detach));
    };
    Change edge_to_c = [&](WriteSet& w, const ReadView& v) {
        ASSERT_TRUE(w.create_edge(v, db->store(), a, c, knows, {}));
    };
    struct Case {
        const char* name;
        Change first, second;
        bool conflict;
    };
    // The last two rows show that an added edge alone does not conflict with a change to its end
    // node, but an added edge does conflict with the deletion of its end node.
    const std::vector<Case> cases = {
        {"property, property", set_age(a), set_age(a), true},
        {"property, other node", set_age(a), set_age(b), false},
        {"label, label", label_b, unlabel_b, true},
        {"edge property, edge delete", edge_prop, delete_edge, true},
        {"added edge, property of its end", edge_to_c, set_age(c), false},
        {"delete, edge to the deleted node", delete_c, edge_to_c, true},
    };
    // Each case gets a new database and a fresh SetUp, so ids and state from earlier cases cannot
    // leak into it.
    for (const auto& test : cases) {
        db = memory_db();
        SetUp();
        // Both transactions begin before either commits, so they start from the same graph state;
        // only the second commit can be refused.
        WriteSet first = db->begin_transaction();
        WriteSet second = db->begin_transaction();
        in(first, [&](const ReadView& v) { test.first(first, v); });
        in(second, [&](const ReadView& v) { test.second(second, v); });
        ASSERT_TRUE(db->commit_writes(first)) << test.name;
        auto committed = db->commit_writes(second);
        // The second commit fails exactly when the row expects a conflict, and that failure must
        // be a WriteConflict.
        EXPECT_EQ(!committed, test.conflict) << test.name;
        if (!committed) {
            EXPECT_EQ(committed.error().transaction_error()->kind,
                      TransactionError::Kind::WriteConflict);
        }
        // Whatever the outcome, no committed edge may reference a missing node. This check would
        // catch an edge to c surviving c's deletion.
        db->read([&](const ReadView& v) {
            v.for_each_edge_id([&](EdgeId id) {
                EXPECT_TRUE(v.has_node(v.edge(id)->src) && v.has_node(v.edge(id)->dst)) << test.name;
            });
        });
    }
}

TEST(WriteSetLog, ACommittedWriteSetIsReadBackWholeAfterReopening) {
    auto dir = std::filesystem::temp_directory_path() / "korvane_write_set_log";
    // Clears anything left in the directory so the reopen reads only the log written by this run.
    std::filesystem::remove_all(dir);
    {
        auto db = *Database::open(DatabaseConfig::on_disk(dir));
        std::vector<std::string> person{"Person"};
        PropertyInput props{{"age", Value(30)}, {"name", Value("Ann")}};
        NodeId a = *db->create_node(person, &props);
        NodeId b = *db->create_node(person);
        EdgeId e = *db->create_edge(a, b, "KNOWS");
        WriteSet tx = db->begin_transaction();
        LpgStore& store = db->store();
        db->read_in(tx, [&](const ReadView& v) {
            ASSERT_TRUE(tx.set_node_property(v, a, store.property_key_id("age"), Value(31)));
            // Writing null removes name, and the reopened node must show it as absent rather than
            // empty.
            ASSERT_TRUE(tx.set_node_property(v, a, store.property_key_id("name"), Value()));
            ASSERT_TRUE(tx.add_label(v, a, store.label_id("Admin")));
            ASSERT_TRUE(tx.remove_label(v, b, store.label_id("Person")));
            // Both the property key "w" and the edge type "LIKES" on the next line are new names,
            // so resolving them through the store is part of what the log must carry.
            ASSERT_TRUE(tx.set_edge_property(v, e, store.property_key_id("w"), Value(2.5)));
            ASSERT_TRUE(tx.create_edge(v, store, b, a, store.edge_type_id("LIKES"), {}));
        });
        ASSERT_TRUE(db->commit_writes(tx));
        // A transaction dropped without commit leaves nothing in the log.
        WriteSet dropped = db->begin_transaction();
        db->read_in(dropped, [&](const ReadView& v) {
            // A detach delete of b would remove b and both of its edges. Because it is rolled
            // back, the reopened database still holds 2 nodes and 2 edges.
            ASSERT_TRUE(dropped.delete_node(v, b, WriteSet::DeleteMode::Detach));
        });
        ASSERT_TRUE(db->rollback(dropped));
        // The database is closed before reopening it on the same directory.
        ASSERT_TRUE(db->close());
    }
    // Reopening rebuilds the graph from what was written to disk. Node 0 is a, the first node
    // created, and edge 0 is the KNOWS edge e.
    auto db = *Database::open(DatabaseConfig::on_disk(dir));
    auto a = db->get_node(NodeId{0});
    ASSERT_TRUE(a);
    EXPECT_EQ(*a->get_property("age"), Value(31));
    EXPECT_EQ(a->get_property("name"), nullptr);
    EXPECT_TRUE(a->has_label("Admin"));
    EXPECT_FALSE(db->get_node(NodeId{1})->has_label("Person"));
    EXPECT_EQ(*db->get_edge(EdgeId{0})->get_property("w"), Value(2.5));
    EXPECT_EQ(db->edge_count(), 2u);
    EXPECT_EQ(db->node_count(), 2u);
    ASSERT_TRUE(db->close());
    // Removes the directory so repeated runs start clean.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane
