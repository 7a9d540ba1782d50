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
        EXPECT_GT(sequential.edge_count(), 1000u);
    });
}

}  // namespace
}  // namespace korvane
