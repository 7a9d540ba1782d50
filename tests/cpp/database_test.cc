/*
 * Exercises a Database opened in memory: creating and reading nodes and edges with labels and
 * properties, reporting missing ids, cascading deletes, never reusing ids, and behavior after
 * close. The transaction tests take a WriteSet from begin_transaction, read through read_in so the
 * transaction's own writes are visible, and end each one with commit_writes or rollback, checking
 * isolation, write-write conflicts and when the store keeps history. Each test opens a fresh
 * database through memory_db.
 */
#include <gtest/gtest.h>

#include "engine/database.h"

namespace korvane {
namespace {

// The open result is dereferenced without a check, so a failed open stops the test.
std::shared_ptr<Database> memory_db() { return *Database::open(DatabaseConfig::in_memory()); }

// The duplicate "Person" collapses to one, so three given labels store as two. property_count 3
// counts name and age on a plus since on the edge.
TEST(Database, CreatesAndReadsNodesAndEdgesWithProperties) {
    auto db = memory_db();
    std::vector<std::string> labels{"Person", "Person", "Admin"};
    PropertyInput props{{"name", Value("Ada")}, {"age", Value(36)}};
    NodeId a = *db->create_node(labels, &props);
    NodeId b = *db->create_node({});
    PropertyInput since{{"since", Value(2020)}};
    EdgeId e = *db->create_edge(a, b, "KNOWS", &since);
    auto node = db->get_node(a);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->labels.size(), 2u);
    EXPECT_EQ(*node->get_property("age"), Value(36));
    auto edge = db->get_edge(e);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->edge_type.view(), "KNOWS");
    EXPECT_EQ(*edge->get_property("since"), Value(2020));
    DbStats stats = db->stats();
    EXPECT_EQ(stats.node_count, 2u);
    EXPECT_EQ(stats.edge_count, 1u);
    EXPECT_EQ(stats.label_count, 2u);
    EXPECT_EQ(stats.property_count, 3u);
}

// Missing ids in writes are errors that name the id, while removing or deleting something absent
// succeeds and returns false.
TEST(Database, MissingEntitiesAreReportedNotInvented) {
    auto db = memory_db();
    NodeId a = *db->create_node({});
    // Target node 7 does not exist, so the edge is refused and edge_count stays at 0.
    auto edge = db->create_edge(a, NodeId{7}, "T");
    ASSERT_FALSE(edge);
    EXPECT_EQ(edge.error().display(), "Node not found: 7");
    EXPECT_EQ(db->set_node_property(NodeId{9}, "x", Value(1)).error().display(),
              "Node not found: 9");
    EXPECT_EQ(db->set_edge_property(EdgeId{4}, "x", Value(1)).error().display(),
              "Edge not found: 4");
    EXPECT_FALSE(*db->remove_node_property(NodeId{9}, "x"));
    EXPECT_FALSE(*db->remove_node_property(a, "never"));
    EXPECT_FALSE(*db->delete_edge(EdgeId{0}));
    EXPECT_FALSE(db->get_node(NodeId{42}));
    EXPECT_EQ(db->edge_count(), 0u);
}

// Deleting b removes a->b, the self-loop b->b and b->a. A second delete of b returns false instead
// of failing.
TEST(Database, DeletingANodeDeletesItsEdges) {
    auto db = memory_db();
    NodeId a = *db->create_node({}), b = *db->create_node({});
    EdgeId ab = *db->create_edge(a, b, "T");
    ASSERT_TRUE(db->create_edge(b, b, "T"));
    ASSERT_TRUE(db->create_edge(b, a, "T"));
    EXPECT_TRUE(*db->delete_node(b));
    EXPECT_FALSE(*db->delete_node(b));
    EXPECT_EQ(db->edge_count(), 0u);
    EXPECT_FALSE(db->get_edge(ab));
    EXPECT_EQ(db->node_count(), 1u);
}

// Node 0 is deleted, yet the next node gets id 1, so freed ids are not handed out again.
TEST(Database, RemovedPropertyIsGoneAndIdsAreNotReused) {
    auto db = memory_db();
    NodeId a = *db->create_node({});
    ASSERT_TRUE(db->set_node_property(a, "k", Value("v")));
    EXPECT_TRUE(*db->remove_node_property(a, "k"));
    EXPECT_FALSE(db->get_node(a)->get_property("k"));
    ASSERT_TRUE(*db->delete_node(a));
    EXPECT_EQ(db->create_node({})->value, 1u);
}

// Closing twice succeeds. After close every write fails with "Database is closed", while reads
// still see node a.
TEST(Database, ClosedDatabaseRefusesChangesButKeepsReading) {
    auto db = memory_db();
    NodeId a = *db->create_node({});
    ASSERT_TRUE(db->close());
    ASSERT_TRUE(db->close());
    EXPECT_FALSE(db->is_open());
    EXPECT_EQ(db->create_node({}).error().display(), "Database is closed");
    EXPECT_EQ(db->delete_node(a).error().display(), "Database is closed");
    EXPECT_EQ(db->set_node_property(a, "x", Value(1)).error().display(), "Database is closed");
    EXPECT_TRUE(db->get_node(a));
    EXPECT_EQ(db->node_count(), 1u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A transaction reads its snapshot plus its own writes; the first committer wins.
TEST(DatabaseTransactions, OverlayIsolationAndFirstCommitterWins) {
    // first creates c and detach-deletes a, which also drops a->b inside its own overlay, while
    // the committed state still shows two nodes. second also deletes a; once first commits, second
    // conflicts on node 0.
    auto db = memory_db();
    std::vector<std::string> person{"Person"};
    NodeId a = *db->create_node(person);
    NodeId b = *db->create_node(person);
    ASSERT_TRUE(db->create_edge(a, b, "KNOWS"));

    WriteSet first = db->begin_transaction();
    WriteSet second = db->begin_transaction();
    NodeId c = first.create_node(db->store(), person, {{"x", Value(1)}});
    EXPECT_EQ(db->read_in(first, [](const ReadView& v) { return v.node_count(); }), 3u);
    // delete_node needs a ReadView, so it runs inside read_in, which lets the transaction see its
    // snapshot plus its own writes.
    db->read_in(first, [&](const ReadView& view) { EXPECT_TRUE(first.delete_node(view, a, WriteSet::DeleteMode::Detach)); });
    EXPECT_EQ(db->read_in(first, [](const ReadView& v) { return v.node_count(); }), 2u);
    EXPECT_EQ(db->read_in(first, [](const ReadView& v) { return v.edge_count(); }), 0u);
    EXPECT_EQ(db->node_count(), 2u);
    EXPECT_FALSE(db->get_node(c));

    db->read_in(second, [&](const ReadView& view) { EXPECT_TRUE(second.delete_node(view, a, WriteSet::DeleteMode::Detach)); });
    ASSERT_TRUE(db->commit_writes(first));
    EXPECT_TRUE(db->get_node(c));
    EXPECT_FALSE(db->get_node(a));
    EXPECT_EQ(db->edge_count(), 0u);
    auto conflict = db->commit_writes(second);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().display(),
              "Transaction error: Write conflict: Write-write conflict on entity Node(NodeId(0))");
    // With both transactions finished, no snapshot remains open and the store keeps no history.
    EXPECT_FALSE(db->store().retains_history());
}

// A finalizer may roll back while its thread reads: the rollback must not wait for the lock.
TEST(DatabaseTransactions, RollbackUnderAReadDoesNotWaitForTheLock) {
    // Rollback succeeds while a read is in progress. History is still retained right after the
    // rollback and is released only by the next write.
    auto db = memory_db();
    WriteSet tx = db->begin_transaction();
    db->read([&](const ReadView&) { EXPECT_TRUE(db->rollback(tx)); });
    EXPECT_TRUE(db->store().retains_history());
    ASSERT_TRUE(db->create_node({}));
    EXPECT_FALSE(db->store().retains_history());
}

// Rolling back discards the created node and the pending delete of a. A second rollback of the
// same WriteSet returns false.
TEST(DatabaseTransactions, RollbackDropsEverything) {
    auto db = memory_db();
    NodeId a = *db->create_node({});
    WriteSet tx = db->begin_transaction();
    tx.create_node(db->store(), std::vector<uint32_t>{}, KeyedProperties{});
    db->read_in(tx, [&](const ReadView& view) { tx.delete_node(view, a, WriteSet::DeleteMode::Detach); });
    ASSERT_TRUE(db->rollback(tx));
    EXPECT_TRUE(db->get_node(a));
    EXPECT_EQ(db->node_count(), 1u);
    EXPECT_FALSE(db->rollback(tx));
}

}  // namespace
}  // namespace korvane
