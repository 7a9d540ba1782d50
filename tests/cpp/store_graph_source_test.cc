#include <gtest/gtest.h>

#include <random>

#include "algo/graph_snapshot.h"
#include "engine/database.h"
#include "engine/store_graph_source.h"

namespace korvane {
namespace {

// The same source without its sequential pass, so the snapshot is built node by node.
class NodeByNodeSource final : public algo::GraphSource {
public:
    explicit NodeByNodeSource(const algo::GraphSource& inner) : inner_(inner) {}
    std::vector<NodeId> node_ids() const override { return inner_.node_ids(); }
    bool contains_node(NodeId id) const override { return inner_.contains_node(id); }
    void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override {
        inner_.out_edges(id, out);
    }
    void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override {
        inner_.in_edges(id, out);
    }
    void edge_numbers(std::string_view key, std::span<const EdgeId> edges, double fallback,
                      std::span<double> out) const override {
        inner_.edge_numbers(key, edges, fallback, out);
    }
    Value node_property(NodeId id, std::string_view key) const override {
        return inner_.node_property(id, key);
    }

private:
    const algo::GraphSource& inner_;
};

std::vector<std::vector<std::pair<uint32_t, uint64_t>>> adjacency(const algo::GraphSnapshot& g) {
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> out(g.node_count());
    for (algo::Index u = 0; u < g.node_count(); ++u) {
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            out[u].emplace_back(g.target(s), g.edge(s).value);
        }
    }
    return out;
}

std::vector<std::vector<std::pair<uint32_t, uint32_t>>> in_lists(const algo::GraphSnapshot& g) {
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out(g.node_count());
    for (algo::Index v = 0; v < g.node_count(); ++v) {
        auto sources = g.in(v);
        auto slots = g.in_slots(v);
        for (size_t k = 0; k < sources.size(); ++k) out[v].emplace_back(sources[k], slots[k]);
    }
    return out;
}

TEST(StoreGraphSource, SequentialBuildMatchesNodeByNodeBuild) {
    auto db = *Database::open(DatabaseConfig::in_memory());
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(db->create_node({}));
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(db->create_edge(NodeId{rng() % 200}, NodeId{rng() % 200}, "T"));
    }
    for (int i = 0; i < 20; ++i) (void)db->delete_node(NodeId{rng() % 200});
    for (int i = 0; i < 200; ++i) (void)db->delete_edge(EdgeId{rng() % 2000});
    db->read_graph([&](const algo::GraphSource& source) {
        auto sequential = algo::GraphSnapshot::build(source, true);
        auto by_node = algo::GraphSnapshot::build(NodeByNodeSource(source), true);
        EXPECT_EQ(sequential.nodes(), by_node.nodes());
        EXPECT_EQ(adjacency(sequential), adjacency(by_node));
        EXPECT_EQ(in_lists(sequential), in_lists(by_node));
        EXPECT_GT(sequential.edge_count(), 1000u);
    });
}

TEST(GraphSnapshotCache, ServesEverySnapshotOfTheSameShape) {
    GraphSnapshotCache cache;
    auto built = std::make_shared<const algo::GraphSnapshot>();
    cache.put(5, built);                           // built at epoch 5; shape last changed at 3
    EXPECT_EQ(cache.get(5, 3, false), built);
    EXPECT_EQ(cache.get(9, 3, false), built);      // later commits changed only properties
    EXPECT_EQ(cache.get(4, 3, false), built);      // an older reader, same shape
    EXPECT_EQ(cache.get(9, 7, false), nullptr);    // the shape changed after the build
    EXPECT_EQ(cache.get(2, 3, false), nullptr);    // a reader from before the shape changed
    EXPECT_EQ(cache.get(5, 3, true), nullptr);     // no reverse lists in the cached one
}

TEST(StoreGraphSource, PropertyCommitsKeepTheCompactGraphAndEdgeCommitsRebuildIt) {
    auto db = *Database::open(DatabaseConfig::in_memory());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db->create_node({}));
    ASSERT_TRUE(db->create_edge(NodeId{0}, NodeId{1}, "T"));
    auto snapshot = [&] {
        std::shared_ptr<const algo::GraphSnapshot> out;
        db->read_graph([&](const algo::GraphSource& s) { out = algo::GraphSnapshot::of(s); });
        return out;
    };
    auto first = snapshot();
    ASSERT_TRUE(db->set_node_property(NodeId{0}, "x", Value(int64_t{1})));
    EXPECT_EQ(snapshot(), first);
    ASSERT_TRUE(db->create_edge(NodeId{1}, NodeId{2}, "T"));
    auto second = snapshot();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->edge_count(), 2u);
    ASSERT_TRUE(db->delete_node(NodeId{2}));
    EXPECT_EQ(snapshot()->node_count(), 2u);
}

TEST(StoreGraphSource, ReverseListsAreAddedToTheCachedCompactGraph) {
    auto db = *Database::open(DatabaseConfig::in_memory());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db->create_node({}));
    ASSERT_TRUE(db->create_edge(NodeId{0}, NodeId{2}, "T"));
    ASSERT_TRUE(db->create_edge(NodeId{1}, NodeId{2}, "T"));
    db->read_graph([&](const algo::GraphSource& source) {
        auto forward = algo::GraphSnapshot::of(source);
        EXPECT_FALSE(forward->has_reverse());
        auto both = algo::GraphSnapshot::of(source, /*with_reverse=*/true);
        ASSERT_TRUE(both->has_reverse());
        EXPECT_EQ(adjacency(*both), adjacency(*forward));
        auto in = both->in(2);
        EXPECT_EQ(std::vector<uint32_t>(in.begin(), in.end()), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(algo::GraphSnapshot::of(source), both);  // now serves both kinds of call
    });
}

}  // namespace
}  // namespace korvane
