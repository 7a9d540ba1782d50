#include <gtest/gtest.h>

#include <random>

#include "algo/edge_list_source.h"
#include "algo/graph_snapshot.h"
#include "algo_memory_graph.h"

namespace korvane::algo {
namespace {

using testing::MemoryGraph;

std::vector<std::vector<std::pair<Index, uint64_t>>> out_lists(const GraphSnapshot& g) {
    std::vector<std::vector<std::pair<Index, uint64_t>>> out(g.node_count());
    for (Index u = 0; u < g.node_count(); ++u) {
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            out[u].emplace_back(g.target(s), g.edge(s).value);
        }
    }
    return out;
}

std::vector<std::vector<std::pair<Index, uint32_t>>> in_lists(const GraphSnapshot& g) {
    std::vector<std::vector<std::pair<Index, uint32_t>>> out(g.node_count());
    for (Index v = 0; v < g.node_count(); ++v) {
        auto sources = g.in(v);
        auto slots = g.in_slots(v);
        for (size_t k = 0; k < sources.size(); ++k) out[v].emplace_back(sources[k], slots[k]);
    }
    return out;
}

// The id-order build, whole and split across threads, against the node-by-node build of the
// same edges.
TEST(GraphSnapshot, IdOrderBuildMatchesNodeByNodeBuild) {
    for (size_t edge_count : {0, 1, 2, 3000, 100'000}) {
        constexpr uint32_t kNodes = 4000;
        std::mt19937 rng(static_cast<uint32_t>(edge_count));
        std::vector<uint32_t> sources(edge_count);
        std::vector<uint32_t> targets(edge_count);
        MemoryGraph by_node(kNodes);
        for (size_t i = 0; i < edge_count; ++i) {
            sources[i] = rng() % kNodes;
            targets[i] = rng() % kNodes;
            by_node.add_edge(sources[i], targets[i]);
        }
        EdgeListSource by_id(kNodes, sources, targets);
        auto expected = GraphSnapshot::build(by_node, /*with_reverse=*/true);
        for (size_t threads : {1, 2, 3}) {
            auto built = GraphSnapshot::build(by_id, /*with_reverse=*/true, threads);
            EXPECT_EQ(built.edge_count(), edge_count);
            EXPECT_EQ(out_lists(built), out_lists(expected)) << edge_count << " " << threads;
            EXPECT_EQ(in_lists(built), in_lists(expected)) << edge_count << " " << threads;
        }
    }
}

// Node ids that are not 0..n-1 go through the lookup table, not the identity shortcut.
TEST(NodeIndex, FindsNodesWhateverTheirIds) {
    NodeIndex identity({NodeId(0), NodeId(1), NodeId(2)});
    EXPECT_EQ(identity.find(NodeId(2)), 2u);
    EXPECT_EQ(identity.find(NodeId(3)), kNoIndex);
    NodeIndex gaps({NodeId(0), NodeId(2), NodeId(3)});
    EXPECT_EQ(gaps.find(NodeId(2)), 1u);
    EXPECT_EQ(gaps.find(NodeId(1)), kNoIndex);
    NodeIndex sparse({NodeId(5), NodeId(1'000'000'000)});
    EXPECT_EQ(sparse.find(NodeId(1'000'000'000)), 1u);
    EXPECT_EQ(sparse.find(NodeId(0)), kNoIndex);
}

// Nodes created after every node a graph has are appended in place, whichever table its index
// keeps (none when ids equal positions, an array, a hash map), and may get edges in the same
// change; other new nodes leave the graph untouched for a full patch.
TEST(GraphSnapshot, NodesCreatedLastArePatchedInPlace) {
    struct Case {
        std::vector<uint64_t> ids;
        std::vector<uint64_t> created;
        bool in_place;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {4, 5}, true},            // ids equal positions
        {{0, 2, 4}, {5, 9}, true},               // an array by id
        {{10, 50'000, 50'003}, {50'010}, true},  // a hash map
        {{0, 1, 2, 3}, {6}, false},              // would leave ids unequal to positions
        {{0, 2, 4}, {3}, false},                 // not after the last node
    };
    for (const Case& c : cases) {
        for (bool with_reverse : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(c.created) + (with_reverse ? " reverse" : ""));
            MemoryGraph g;
            for (uint64_t id : c.ids) g.add_node(id);
            g.add_edge(c.ids[0], c.ids[1]);
            g.add_edge(c.ids[1], c.ids[0]);
            GraphSnapshot snapshot = GraphSnapshot::build(g, with_reverse);
            const auto before = out_lists(snapshot);
            TopologyChanges changes;
            for (uint64_t id : c.created) {
                changes.create_node(NodeId{id});
                g.add_node(id);
            }
            const uint64_t last = c.created.back();
            changes.create_edge(g.add_edge(last, c.ids[0]), NodeId{last}, NodeId{c.ids[0]});
            changes.create_edge(g.add_edge(c.ids[1], last), NodeId{c.ids[1]}, NodeId{last});
            ASSERT_EQ(snapshot.patch_in_place(changes), c.in_place);
            if (!c.in_place) {
                EXPECT_EQ(snapshot.node_count(), c.ids.size());
                EXPECT_EQ(out_lists(snapshot), before);
                continue;
            }
            const GraphSnapshot built = GraphSnapshot::build(g, with_reverse);
            EXPECT_EQ(snapshot.nodes(), built.nodes());
            EXPECT_EQ(out_lists(snapshot), out_lists(built));
            if (with_reverse) EXPECT_EQ(in_lists(snapshot), in_lists(built));
            for (uint64_t id : c.created) {
                EXPECT_EQ(snapshot.index_of(NodeId{id}), built.index_of(NodeId{id}));
            }
        }
    }
}

TopologyChanges edge_changes(size_t count) {
    TopologyChanges changes;
    for (size_t i = 0; i < count; ++i) changes.create_edge(EdgeId{i}, NodeId{0}, NodeId{1});
    return changes;
}

// Each step leads from the previous shape; the oldest steps go once too many changes are kept.
TEST(ShapeHistory, ChangesSinceEachEarlierShape) {
    ShapeHistory history;
    const uint64_t first = history.stamp();
    EXPECT_EQ(history.changes_since(first)->size(), 0u);
    history.advance(edge_changes(2));
    const uint64_t second = history.stamp();
    history.advance(edge_changes(3));
    EXPECT_NE(first, second);
    auto since_first = history.changes_since(first);
    ASSERT_TRUE(since_first);
    ASSERT_EQ(since_first->size(), 2u);
    EXPECT_EQ((*since_first)[0]->size(), 2u);
    EXPECT_EQ((*since_first)[1]->size(), 3u);
    EXPECT_EQ(history.changes_since(second)->size(), 1u);
    EXPECT_FALSE(history.changes_since(ShapeHistory().stamp()));  // another graph's shape

    history.advance(edge_changes(ShapeHistory::kKeptChanges - 3));  // the first step goes
    EXPECT_FALSE(history.changes_since(first));
    EXPECT_EQ(history.changes_since(second)->size(), 2u);
    history.advance(edge_changes(ShapeHistory::kKeptChanges + 1));  // too large to keep
    EXPECT_FALSE(history.changes_since(second));
}

}  // namespace
}  // namespace korvane::algo
