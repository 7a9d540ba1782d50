/*
 * Tests what a ReadView over an LpgStore shows readers at different epochs. SetUp builds the
 * shared starting state at epoch 1: two Person nodes a and b, the name "old" on a, and a KNOWS
 * edge from a to b. It publishes that epoch and then turns on history retention. Each test makes
 * changes at epoch 2, publishes them, and compares a view at epoch 1 with one at epoch 2. The last
 * test also reads through a WriteSet overlay to check when the direct column reads, list-size
 * degrees and exact label bitmaps are still used.
 */
#include <gtest/gtest.h>

#include "engine/write_set.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane {
namespace {

// Snapshot reads: a reader at an old epoch sees the state of that epoch while history is kept.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = store.allocate_node_id();
        b = store.allocate_node_id();
        store.insert_node(a, std::vector<uint32_t>{person}, 1);
        store.insert_node(b, std::vector<uint32_t>{person}, 1);
        store.set_node_property(a, name, Value("old"), 1);
        e = store.allocate_edge_id();
        store.insert_edge(e, a, b, knows, 1);
        store.publish_epoch(1);
        // Changes made from here on keep before-images, which views at epoch 1 read back.
        store.set_retain_history(true);
    }
    // Collects the ids of nodes with the Person label as this view sees them, in visiting order.
    // The expectations give a as 0 and b as 1.
    std::vector<uint64_t> people(const ReadView& view) {
        std::vector<uint64_t> ids;
        view.for_each_node_with_label(person, [&](NodeId id) { ids.push_back(id.value); });
        return ids;
    }

    LpgStore store;
    // Members initialize in declaration order, so store exists before these names are turned into
    // ids.
    uint32_t person = store.label_id("Person");
    uint32_t knows = store.edge_type_id("KNOWS");
    uint32_t name = store.property_key_id("name");
    NodeId a, b;
    EdgeId e;
};

TEST_F(SnapshotTest, OldSnapshotSeesBeforeImagesOfPropertiesAndLabels) {
    store.set_node_property(a, name, Value("new"), 2);
    store.remove_label(a, person, 2);
    store.publish_epoch(2);
    ReadView old(store, 1), now(store, 2);
    EXPECT_EQ(*old.node_property(a, name), Value("old"));
    EXPECT_EQ(*now.node_property(a, name), Value("new"));
    EXPECT_EQ(people(old), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(people(now), (std::vector<uint64_t>{1}));
    EXPECT_EQ(old.node(a)->labels.size(), 1u);
    EXPECT_TRUE(now.node(a)->labels.empty());
}

TEST_F(SnapshotTest, OldSnapshotStillSeesDeletedNodeAndItsEdges) {
    store.delete_node(a, 2);
    NodeId c = store.allocate_node_id();
    store.insert_node(c, std::vector<uint32_t>{person}, 2);
    store.publish_epoch(2);
    ReadView old(store, 1), now(store, 2);
    EXPECT_TRUE(old.has_node(a));
    EXPECT_FALSE(now.has_node(a));
    EXPECT_FALSE(old.has_node(c));
    EXPECT_EQ(*old.node_property(a, name), Value("old"));
    // At epoch 2, a is gone and c is new, so both views count two nodes.
    EXPECT_EQ(old.node_count(), 2u);
    EXPECT_EQ(now.node_count(), 2u);
    EXPECT_EQ(old.edge_count(), 1u);
    // Deleting a also takes away its edge to b at epoch 2.
    EXPECT_EQ(now.edge_count(), 0u);
    EXPECT_EQ(people(old), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(people(now), (std::vector<uint64_t>{1, 2}));
    int old_edges = 0, new_edges = 0;
    old.for_each_edge(b, Direction::Incoming, [&](EdgeId, NodeId) { ++old_edges; });
    now.for_each_edge(b, Direction::Incoming, [&](EdgeId, NodeId) { ++new_edges; });
    EXPECT_EQ(old_edges, 1);
    EXPECT_EQ(new_edges, 0);
}

TEST_F(SnapshotTest, EndingRetentionFinishesDeferredRemovals) {
    store.delete_edge(e, 2);
    store.remove_label(b, person, 2);
    store.publish_epoch(2);
    // While history is kept, deleting the edge and removing b's label are deferred, so the indexes
    // are not exact. Turning retention off completes them: a's out-list empties, b leaves the
    // Person bitmap and the node history is cleared.
    EXPECT_FALSE(store.indexes_exact());
    store.set_retain_history(false);
    EXPECT_TRUE(store.indexes_exact());
    EXPECT_EQ(store.node_slot(a)->out.size(), 0u);
    EXPECT_FALSE(store.label_members(person)->test(b.value));
    EXPECT_TRUE(store.node_history().empty());
}

TEST_F(SnapshotTest, DetachedSnapshotsOrderPropertiesByKey) {
    uint32_t age = store.property_key_id("age");
    store.set_node_property(a, age, Value(3), 2);
    store.publish_epoch(2);
    // The detached node lists its properties sorted by key name, so age comes before name although
    // name was set first.
    auto node = ReadView(store).node(a);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->properties.size(), 2u);
    EXPECT_EQ(node->properties[0].first.name(), "age");
    EXPECT_EQ(node->properties[1].first.name(), "name");
    auto edge = ReadView(store).edge_record(e);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->edge_type.view(), "KNOWS");
    EXPECT_EQ(edge->src, a);
    EXPECT_EQ(edge->dst, b);
}

// Fast paths (direct column reads, list sizes as degrees, exact label bitmaps) apply only to
// the newest snapshot with an unchanged overlay; every other reader goes through versions.
TEST_F(SnapshotTest, FastPathsStepAsideForOldSnapshotsDeferredRemovalsAndOverlays) {
    store.set_node_property(a, name, Value("new"), 2);
    store.delete_edge(e, 2);
    store.insert_edge(store.allocate_edge_id(), a, a, knows, 2);
    store.publish_epoch(2);
    ReadView old(store, 1), now(store, 2);
    // The epoch 1 view gets no direct column and reads "old" through versions. The newest view
    // gets the column.
    EXPECT_EQ(old.committed_node_column(name), nullptr);
    EXPECT_EQ(*old.node_property(a, name), Value("old"));
    ASSERT_NE(now.committed_node_column(name), nullptr);
    EXPECT_EQ(*now.node_property(a, name), Value("new"));
    // The deleted edge stays in the lists while history is kept, so lists are not degrees.
    EXPECT_FALSE(now.adjacency_exact());
    // Old: a's one outgoing edge is e. Now: e is deleted and the self loop is a's only outgoing
    // edge. With Both, the self loop counts once in each direction, giving 2.
    EXPECT_EQ(old.degree(a, Direction::Outgoing), 1u);
    EXPECT_EQ(now.degree(a, Direction::Outgoing), 1u);
    EXPECT_EQ(now.degree(a, Direction::Both), 2u);
    EXPECT_EQ(old.degree(b, Direction::Incoming), 1u);
    EXPECT_EQ(now.degree(b, Direction::Incoming), 0u);

    // With retention off, the deleted edge leaves the lists, so list sizes are degrees again.
    store.set_retain_history(false);
    WriteSet writes(TxId{5}, 2);
    // A view at epoch 2 over the overlay of a write set with no changes yet keeps its fast paths.
    ReadView mine(store, 2, &writes.overlay());
    EXPECT_TRUE(mine.adjacency_exact());
    EXPECT_TRUE(mine.labels_exact());
    EXPECT_EQ(mine.degree(a, Direction::Both), 2u);
    // A detach delete of a in the overlay makes list sizes and label bitmaps disagree with what
    // this view sees. Degrees and label scans then go through the overlay: a has degree 0, and
    // only b is a Person.
    ASSERT_TRUE(writes.delete_node(mine, a, WriteSet::DeleteMode::Detach));
    EXPECT_FALSE(mine.adjacency_exact());
    EXPECT_FALSE(mine.labels_exact());
    EXPECT_EQ(mine.degree(a, Direction::Both), 0u);
    EXPECT_EQ(people(mine), (std::vector<uint64_t>{1}));
    writes.create_node(store, std::vector<std::string>{"Person"}, {{"name", Value("c")}});
    // A node created in the overlay with a name means the committed column alone no longer answers
    // for this view.
    EXPECT_EQ(mine.committed_node_column(name), nullptr);
}

}  // namespace
}  // namespace korvane
