/*
 * Tests LpgStore through a Fixture that owns one store and has interned a Person label, a KNOWS
 * edge type and an age property key. The tests cover id allocation, insertion, deletion,
 * properties, labels, adjacency lists read through ReadView, bulk edge linking and property
 * indexes. Each write takes an epoch, and the tests pass increasing epochs. With history retained,
 * index entries that are no longer current stay until retention is turned off. The neighbours and
 * index_holders helpers gather results into vectors for direct comparison.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane {
namespace {

// A store with nodes 0..n-1, each labelled with `label`, committed at epoch 1.
struct Fixture {
    LpgStore store;
    // Members initialise in declaration order, so store exists before these ids are interned;
    // every helper below reuses them.
    uint32_t person = store.label_id("Person");
    uint32_t knows = store.edge_type_id("KNOWS");
    uint32_t age = store.property_key_id("age");

    // Allocates the next node id and inserts the node with the Person label at the given epoch.
    NodeId node(uint64_t epoch = 1) {
        NodeId id = store.allocate_node_id();
        store.insert_node(id, std::vector<uint32_t>{person}, epoch);
        return id;
    }
    // Allocates the next edge id and inserts a KNOWS edge from a to b.
    EdgeId edge(NodeId a, NodeId b, uint64_t epoch = 1) {
        EdgeId id = store.allocate_edge_id();
        store.insert_edge(id, a, b, knows, epoch);
        return id;
    }
};

// Collects the id of the node at the other end of each of id's edges in direction d, as the view
// sees them, in visiting order.
std::vector<uint64_t> neighbours(const ReadView& view, NodeId id, Direction d) {
    std::vector<uint64_t> out;
    view.for_each_edge(id, d, [&](EdgeId, NodeId n) { out.push_back(n.value); });
    return out;
}

TEST(LpgStore, IdentifiersAreDenseAndReplayRaisesTheCounter) {
    Fixture f;
    EXPECT_EQ(f.node().value, 0u);
    // Edge ids are counted apart from node ids, so the first edge id is also 0.
    EXPECT_EQ(f.store.allocate_edge_id().value, 0u);
    // Inserting id 10 directly raises next_node_id to 11, one past it. The lower id 3 inserted
    // after leaves the counter at 11.
    f.store.insert_node(NodeId{10}, {}, 1);
    EXPECT_EQ(f.store.next_node_id(), 11u);
    f.store.insert_node(NodeId{3}, {}, 1);
    EXPECT_EQ(f.store.next_node_id(), 11u);
    // Only the three inserted nodes (0, 10 and 3) count; the gap ids are not nodes.
    EXPECT_EQ(f.store.node_count(), 3u);
}

TEST(LpgStore, DuplicateLabelsCollapse) {
    Fixture f;
    NodeId id = f.store.allocate_node_id();
    f.store.insert_node(id, std::vector<uint32_t>{f.person, f.person}, 1);
    // The label given twice is stored once.
    EXPECT_EQ(f.store.node_slot(id)->labels.size(), 1u);
}

TEST(LpgStore, DeletingANodeDeletesItsEdgesAndUnlinksThem) {
    Fixture f;
    NodeId a = f.node(), b = f.node(), c = f.node();
    f.edge(a, b);
    f.edge(b, c);
    // A self-loop on b is stored in both its out and in lists.
    f.edge(b, b);
    std::vector<EdgeId> deleted;
    // deleted receives the ids of edges removed with b. The self-loop is counted once, giving 3:
    // a->b, b->c and b->b.
    ASSERT_TRUE(f.store.delete_node(b, 2, &deleted));
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(f.store.edge_count(), 0u);
    EXPECT_EQ(f.store.node_count(), 2u);
    // A view at epoch 2, the deletion's epoch, must already see none of b's edges.
    ReadView view(f.store, 2);
    EXPECT_TRUE(neighbours(view, a, Direction::Both).empty());
    EXPECT_TRUE(neighbours(view, c, Direction::Both).empty());
    // a's out list is physically emptied, not only hidden from views.
    EXPECT_EQ(f.store.node_slot(a)->out.size(), 0u);
    // Deleting a node already deleted returns false.
    EXPECT_FALSE(f.store.delete_node(b, 3));
    // b also leaves the Person label's membership set.
    EXPECT_FALSE(f.store.label_members(f.person)->test(b.value));
}

TEST(LpgStore, PropertiesAndLabelsChangeOnlyLiveEntities) {
    Fixture f;
    NodeId a = f.node();
    EXPECT_TRUE(f.store.set_node_property(a, f.age, Value(30), 2));
    EXPECT_EQ(*f.store.node_properties().get(a.value, f.age), Value(30));
    // Removal returns the old value; a second removal of the same key returns an empty optional.
    EXPECT_EQ(f.store.remove_node_property(a, f.age, 3), Value(30));
    EXPECT_FALSE(f.store.remove_node_property(a, f.age, 4).has_value());
    uint32_t admin = f.store.label_id("Admin");
    EXPECT_TRUE(f.store.add_label(a, admin, 5));
    // Adding a label the node already has returns false.
    EXPECT_FALSE(f.store.add_label(a, admin, 6));
    f.store.delete_node(a, 7);
    // After deletion, property and label writes are refused and the property no longer reads back.
    EXPECT_FALSE(f.store.set_node_property(a, f.age, Value(1), 8));
    EXPECT_FALSE(f.store.add_label(a, admin, 8));
    EXPECT_FALSE(f.store.node_properties().get(a.value, f.age));
}

TEST(LpgStore, PropertyColumnsStayCorrectWhenTheyTurnDense) {
    Fixture f;
    for (int i = 0; i < 1000; ++i) f.node();
    // Only even ids get a value, 500 in all.
    for (uint64_t i = 0; i < 1000; i += 2) {
        f.store.set_node_property(NodeId{i}, f.age, Value(int64_t(i)), 2);
    }
    f.store.remove_node_property(NodeId{10}, f.age, 3);
    for (uint64_t i = 0; i < 1000; ++i) {
        const Value* v = f.store.node_properties().get(i, f.age);
        // Example: id 10 had its value removed, so 500 - 1 = 499 values remain, matching the
        // column count below.
        bool expected = i % 2 == 0 && i != 10;
        ASSERT_EQ(v != nullptr, expected) << i;
        if (v) {
            EXPECT_EQ(*v, Value(int64_t(i)));
        }
    }
    EXPECT_EQ(f.store.node_properties().column(f.age)->count(), 499u);
}

TEST(LpgStore, AdjacencyKeepsInsertionOrderAndParallelEdges) {
    Fixture f;
    NodeId a = f.node(), b = f.node(), c = f.node();
    f.edge(a, c);
    f.edge(a, b);
    f.edge(a, c);
    f.edge(b, a);
    // The view is built after publishing epoch 1, the epoch of every write in this test.
    f.store.publish_epoch(1);
    ReadView view(f.store);
    // a's out-edges in insertion order are to c (2), b (1) and c again, so the parallel edge is
    // kept.
    EXPECT_EQ(neighbours(view, a, Direction::Outgoing), (std::vector<uint64_t>{2, 1, 2}));
    // Both lists the outgoing edges first, then the incoming edge from b.
    EXPECT_EQ(neighbours(view, a, Direction::Both), (std::vector<uint64_t>{2, 1, 2, 1}));
    // c lists the two parallel edges from a, once each.
    EXPECT_EQ(neighbours(view, c, Direction::Incoming), (std::vector<uint64_t>{0, 0}));
}

// Lists built in one pass must equal those grown edge by edge: id order, parallel edges and
// self-loops kept, gaps in the ids skipped, edges already linked before the range kept first.
TEST(LpgStore, LinkingEdgesInBulkGivesTheListsOfOneByOneInsertion) {
    struct Case {
        uint64_t nodes;
        uint64_t edges;
        uint64_t linked_one_by_one;  // the first edges go in one at a time in both stores
    };
    // The cases include a single node, where every edge is a self-loop, and prefixes of 25, 1 or 3
    // edges linked singly before the bulk range.
    for (const Case& c : {Case{1, 5, 0}, Case{7, 60, 0}, Case{7, 60, 25}, Case{300, 5000, 1},
                         Case{300, 20, 3}}) {
        Fixture one_by_one, bulk;
        for (uint64_t i = 0; i < c.nodes; ++i) {
            one_by_one.node();
            bulk.node();
        }
        uint64_t seed = 12345;
        // A generator with a fixed seed, so both stores get the same endpoints on every run.
        auto next = [&seed] { return (seed = seed * 6364136223846793005u + 1442695040888963407u) >> 33; };
        for (uint64_t i = 0; i < c.edges; ++i) {
            // Every fifth id is never used, as when a writer that took it rolled back.
            const EdgeId id{i * 5 / 4};
            const NodeId a{next() % c.nodes}, b{next() % c.nodes};
            one_by_one.store.insert_edge(id, a, b, one_by_one.knows, 1);
            if (i < c.linked_one_by_one) {
                bulk.store.insert_edge(id, a, b, bulk.knows, 1);
            } else {
                // The bulk store records the remaining edges without adding them to adjacency
                // lists; link_edges does that afterwards.
                bulk.store.insert_edge_unlinked(id, a, b, bulk.knows, 1);
            }
        }
        // The id of the first edge left unlinked, e.g. 25 singly linked edges gives 25 * 5 / 4 =
        // 31.
        const uint64_t first = c.linked_one_by_one * 5 / 4;
        // The range runs up to edge_slot_count, so the skipped ids fall inside it and must be
        // passed over.
        bulk.store.link_edges(first, bulk.store.edge_slot_count());
        ASSERT_EQ(bulk.store.edge_count(), one_by_one.store.edge_count());
        // After bulk linking, each adjacency list must hold its edges in id order.
        EXPECT_TRUE(bulk.store.adjacency_in_id_order());
        for (uint64_t n = 0; n < c.nodes; ++n) {
            const NodeSlot* want = one_by_one.store.node_slot(NodeId{n});
            const NodeSlot* got = bulk.store.node_slot(NodeId{n});
            EXPECT_TRUE(std::ranges::equal(got->out.ids(), want->out.ids())) << "node " << n;
            EXPECT_TRUE(std::ranges::equal(got->in.ids(), want->in.ids())) << "node " << n;
        }
    }
}

// Returns the ids the by_age index holds for value, sorted so comparisons ignore the index's
// internal order. The index must exist, since find's result is dereferenced.
std::vector<uint64_t> index_holders(const LpgStore& store, const Value& value) {
    std::vector<uint64_t> out;
    store.property_indexes().find("by_age")->index.equal(value, out);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LpgStore, IndexEntriesLeaveOnceNoSnapshotCanSeeThem) {
    Fixture f;
    NodeId a = f.node(), b = f.node();
    f.store.set_node_property(a, f.age, Value(30), 1);
    f.store.set_node_property(b, f.age, Value(40), 1);
    // The index is created after the values are set, at epoch 1, and picks up both existing
    // values.
    f.store.create_index({"by_age", false, "Person", "age", false}, 1);
    using Ids = std::vector<uint64_t>;

    // No snapshot open: a replaced, removed or deleted value leaves at once.
    f.store.set_node_property(a, f.age, Value(31), 2);
    EXPECT_EQ(index_holders(f.store, Value(30)), Ids{});
    EXPECT_EQ(index_holders(f.store, Value(31)), Ids{a.value});
    // 31.0 compares equal to 31, so a keeps a single entry. The count is 2: a's 31 and b's 40.
    f.store.set_node_property(a, f.age, Value(31.0), 3);  // an equal number: one entry
    EXPECT_EQ(f.store.property_indexes().find("by_age")->index.entry_count(), 2u);
    f.store.remove_node_property(a, f.age, 4);
    EXPECT_EQ(index_holders(f.store, Value(31)), Ids{});

    // While snapshots are open the old entries stay, so older readers still find them; a
    // value taken again meanwhile keeps its entry when they leave.
    f.store.set_retain_history(true);
    f.store.set_node_property(b, f.age, Value(41), 5);
    f.store.set_node_property(b, f.age, Value(40), 6);
    f.store.set_node_property(a, f.age, Value(50), 7);
    f.store.delete_node(a, 8);
    // b's replaced 41 and the deleted a's 50 are still listed.
    EXPECT_EQ(index_holders(f.store, Value(41)), Ids{b.value});
    EXPECT_EQ(index_holders(f.store, Value(50)), Ids{a.value});
    // Turning retention off drops the entries that are no longer current. 40 stays because b took
    // it again at epoch 6, leaving one entry.
    f.store.set_retain_history(false);
    EXPECT_EQ(index_holders(f.store, Value(41)), Ids{});
    EXPECT_EQ(index_holders(f.store, Value(50)), Ids{});
    EXPECT_EQ(index_holders(f.store, Value(40)), Ids{b.value});
    EXPECT_EQ(f.store.property_indexes().find("by_age")->index.entry_count(), 1u);
}

TEST(LpgStore, EdgeIndexEntriesLeaveWithTheirEdges) {
    Fixture f;
    NodeId a = f.node(), b = f.node();
    EdgeId e = f.edge(a, b), g = f.edge(b, a);
    const uint32_t w = f.store.property_key_id("w");
    f.store.create_index({"by_w", true, "KNOWS", "w", false}, 1);
    f.store.set_edge_property(e, w, Value(1.5), 2);
    f.store.set_edge_property(g, w, Value(1.5), 2);
    f.store.delete_edge(e, 3);
    std::vector<uint64_t> out;
    f.store.property_indexes().find("by_w")->index.equal(Value(1.5), out);
    EXPECT_EQ(out, std::vector<uint64_t>{g.value});
    // Deleting a also removes g (b->a) and with it g's index entry.
    f.store.delete_node(a, 4);  // takes g with it
    out.clear();
    f.store.property_indexes().find("by_w")->index.equal(Value(1.5), out);
    EXPECT_TRUE(out.empty());
}

// An index lists only its own label's nodes (or its type's edges) holding the key, through
// label changes, property changes and deletion; with snapshots open, once they close.
class IndexMembership : public ::testing::TestWithParam<bool> {};

TEST_P(IndexMembership, IndexesListOnlyTheirLabel) {
    // True runs all steps with history retained and checks only the final membership.
    const bool snapshots_open = GetParam();
    Fixture f;
    const uint32_t robot = f.store.label_id("Robot");
    using Ids = std::vector<uint64_t>;
    auto make = [&](std::vector<uint32_t> labels) {
        NodeId id = f.store.allocate_node_id();
        f.store.insert_node(id, labels, 1);
        f.store.set_node_property(id, f.age, Value(30), 1);
        return id;
    };
    // All five nodes hold age 30, but only those with the Person label appear in by_age.
    NodeId person = make({f.person}), robot_only = make({robot}), both = make({f.person, robot});
    NodeId bare = make({}), back = make({f.person});
    f.store.create_index({"by_age", false, "Person", "age", false}, 1);
    f.store.create_index({"robot_age", false, "Robot", "age", false}, 1);
    EXPECT_EQ(index_holders(f.store, Value(30)), (Ids{person.value, both.value, back.value}));

    f.store.set_retain_history(snapshots_open);
    uint64_t epoch = 2;
    struct Step {
        std::function<void()> change;
        Ids listed;  // the Person index's holders of 30 once no snapshot is open
    };
    // Adding a label the index does not cover, or changing the key of a node outside the label,
    // leaves the list unchanged. Removing the Person label and adding it again restores the entry.
    const std::vector<Step> steps = {
        {[&] { f.store.add_label(robot_only, f.person, epoch); },
         {person.value, robot_only.value, both.value, back.value}},
        {[&] { f.store.remove_label(person, f.person, epoch); },
         {robot_only.value, both.value, back.value}},
        {[&] { f.store.set_node_property(person, f.age, Value(31), epoch); },
         {robot_only.value, both.value, back.value}},
        {[&] { f.store.add_label(bare, robot, epoch); }, {robot_only.value, both.value, back.value}},
        {[&] { f.store.remove_label(both, robot, epoch); },
         {robot_only.value, both.value, back.value}},
        {[&] { f.store.remove_label(back, f.person, epoch); }, {robot_only.value, both.value}},
        {[&] { f.store.add_label(back, f.person, epoch); },
         {robot_only.value, both.value, back.value}},
        {[&] { f.store.remove_node_property(robot_only, f.age, epoch); },
         {both.value, back.value}},
        {[&] { f.store.delete_node(both, epoch); }, {back.value}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].change();
        ++epoch;
        // With history retained, intermediate lists may still hold old entries, so only the final
        // list is compared below.
        if (!snapshots_open) {
            EXPECT_EQ(index_holders(f.store, Value(30)), steps[i].listed) << i;
        }
    }
    f.store.set_retain_history(false);
    EXPECT_EQ(index_holders(f.store, Value(30)), steps.back().listed);
    // Only back remains in by_age, as one entry.
    EXPECT_EQ(f.store.property_indexes().find("by_age")->index.entry_count(), 1u);
    std::vector<uint64_t> robots;
    f.store.property_indexes().find("robot_age")->index.equal(Value(30), robots);
    std::sort(robots.begin(), robots.end());
    // bare joined Robot while holding 30, robot_only removed its age, and both lost Robot and was
    // deleted.
    EXPECT_EQ(robots, Ids{bare.value});  // robot_only lost the key, both went
}

// Runs the membership test once without and once with retained history.
INSTANTIATE_TEST_SUITE_P(SnapshotsOpen, IndexMembership, ::testing::Bool());

TEST(LpgStore, EdgeIndexesListOnlyTheirType) {
    Fixture f;
    NodeId a = f.node(), b = f.node();
    const uint32_t likes = f.store.edge_type_id("LIKES");
    const uint32_t w = f.store.property_key_id("w");
    EdgeId knows = f.edge(a, b);
    EdgeId liked = f.store.allocate_edge_id();
    f.store.insert_edge(liked, a, b, likes, 1);
    f.store.set_edge_property(knows, w, Value(1.5), 1);
    f.store.set_edge_property(liked, w, Value(1.5), 1);
    // Only KNOWS edges are indexed, so neither the LIKES edge set before the index nor the one
    // added after appears.
    f.store.create_index({"by_w", true, "KNOWS", "w", false}, 1);
    EdgeId later = f.store.allocate_edge_id();
    f.store.insert_edge(later, b, a, likes, 2);
    f.store.set_edge_property(later, w, Value(1.5), 2);
    std::vector<uint64_t> out;
    f.store.property_indexes().find("by_w")->index.equal(Value(1.5), out);
    EXPECT_EQ(out, std::vector<uint64_t>{knows.value});
}

}  // namespace
}  // namespace korvane
