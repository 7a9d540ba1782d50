#include <gtest/gtest.h>

#include <random>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"
#include "algo/traversal.h"
#include "engine/database.h"
#include "engine/record_applier.h"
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
    auto built = std::make_shared<algo::GraphSnapshot>();
    cache.put(5, 3, built);                        // built at epoch 5; shape last changed at 3
    EXPECT_EQ(cache.get(5, 3, false), built);
    EXPECT_EQ(cache.get(9, 3, false), built);      // later commits changed only properties
    EXPECT_EQ(cache.get(4, 3, false), built);      // an older reader, same shape
    EXPECT_EQ(cache.get(9, 7, false), nullptr);    // the shape changed after the build
    EXPECT_EQ(cache.get(2, 3, false), nullptr);    // a reader from before the shape changed
    EXPECT_EQ(cache.get(5, 3, true), nullptr);     // no reverse lists in the cached one
}

TEST(StoreGraphSource, PropertyCommitsKeepTheCompactGraphAndEdgeCommitsChangeIt) {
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

// A store whose commits go through the cache the way the database's do, with ids handed out
// from pools so that some commit after higher ones.
class NotedStore {
public:
    explicit NotedStore(uint32_t seed) : rng_(seed) {}

    void commit(std::vector<wal::WalRecord> records) {
        const uint64_t epoch = store.next_epoch();
        const uint64_t topology_before = store.topology_epoch();
        for (const auto& record : records) apply_record(store, record, epoch);
        cache.note_commit(records, store, epoch, topology_before);
        store.publish_epoch(epoch);
    }

    // One to `most` random changes of shape, some on ids taken earlier than others.
    std::vector<wal::WalRecord> random_changes(int most) {
        std::vector<wal::WalRecord> records;
        const int count = 1 + static_cast<int>(rng_() % most);
        // A node deleted by an earlier record of the commit may still be picked: the store
        // then leaves the edge out of every graph.
        const auto nodes = live_nodes();
        for (int i = 0; i < count; ++i) {
            switch (rng_() % 6) {
                case 0:
                    records.push_back(wal::CreateNode{NodeId{take(node_pool_, next_node_)}, {}});
                    break;
                case 1:
                    if (!nodes.empty()) records.push_back(wal::DeleteNode{pick(nodes)});
                    break;
                case 2:
                case 3:
                    if (!nodes.empty()) {
                        records.push_back(wal::CreateEdge{EdgeId{take(edge_pool_, next_edge_)},
                                                          pick(nodes), pick(nodes), SharedText("T")});
                    }
                    break;
                default:
                    if (auto edge = live_edge()) records.push_back(wal::DeleteEdge{*edge});
                    break;
            }
        }
        return records;
    }

    StoreGraphSource source(const ReadView& view) { return StoreGraphSource(view, &cache); }

    LpgStore store;
    GraphSnapshotCache cache;

private:
    // Keeps a few ids back and hands them out later, as writers that commit late do.
    uint64_t take(std::vector<uint64_t>& pool, uint64_t& next) {
        while (pool.size() < 3) pool.push_back(next++);
        const size_t at = rng_() % pool.size();
        const uint64_t id = pool[at];
        pool.erase(pool.begin() + at);
        return id;
    }
    std::vector<NodeId> live_nodes() const {
        std::vector<NodeId> out;
        for (uint64_t i = 0; i < store.node_slot_count(); ++i) {
            if (store.node_slot(NodeId{i})->life.alive()) out.push_back(NodeId{i});
        }
        return out;
    }
    std::optional<EdgeId> live_edge() {
        const uint64_t slots = store.edge_slot_count();
        for (uint64_t tries = 0; slots && tries < 20; ++tries) {
            const EdgeId id{rng_() % slots};
            if (store.edge_slot(id)->life.alive()) return id;
        }
        return std::nullopt;
    }
    NodeId pick(const std::vector<NodeId>& nodes) { return nodes[rng_() % nodes.size()]; }

    std::mt19937 rng_;
    std::vector<uint64_t> node_pool_, edge_pool_;
    uint64_t next_node_ = 0, next_edge_ = 0;
};

void expect_same_graph(const algo::GraphSnapshot& patched, const algo::GraphSnapshot& built) {
    EXPECT_EQ(patched.nodes(), built.nodes());
    EXPECT_EQ(adjacency(patched), adjacency(built));
    if (patched.has_reverse()) EXPECT_EQ(in_lists(patched), in_lists(built));
}

// Seeds, each with or without reverse lists, with history retained or not (deleted edges then
// stay in the store's lists until it is turned off), and with small or large commits (many
// moved slots take another path than a few).
TEST(GraphSnapshotCache, PatchedGraphEqualsAFreshBuildAfterEveryCommit) {
    struct Case {
        uint32_t seed;
        bool with_reverse;
        bool retain_history;
        int changes_per_commit;
    };
    for (const Case& c : {Case{1, true, false, 4}, Case{2, false, false, 4},
                          Case{3, true, true, 4}, Case{4, true, false, 4},
                          Case{5, false, true, 4}, Case{6, true, false, 300},
                          Case{7, true, true, 300}}) {
        SCOPED_TRACE(c.seed);
        NotedStore db(c.seed);
        db.store.set_retain_history(c.retain_history);
        for (int i = 0; i < 40; ++i) db.commit(db.random_changes(c.changes_per_commit));
        // A far id: nodes created later come before it, and the index goes sparse.
        db.commit({wal::CreateNode{NodeId{20'000}, {}}});
        ReadView first(db.store, db.store.current_epoch());
        algo::GraphSnapshot::of(db.source(first), c.with_reverse);
        // Every other round a caller keeps the graph it got: the patch must leave it alone.
        std::shared_ptr<const algo::GraphSnapshot> held;
        std::vector<std::vector<std::pair<uint32_t, uint64_t>>> held_adjacency;
        for (int round = 0; round < 60; ++round) {
            const int commits = 1 + round % 3;
            for (int i = 0; i < commits; ++i) db.commit(db.random_changes(c.changes_per_commit));
            if (round == 30) db.store.set_retain_history(false);
            ReadView view(db.store, db.store.current_epoch());
            auto patched = db.cache.get(view.snapshot(), db.store.topology_epoch(), c.with_reverse);
            ASSERT_NE(patched, nullptr) << "round " << round;
            expect_same_graph(*patched, algo::GraphSnapshot::build(StoreGraphSource(view),
                                                                   c.with_reverse));
            if (held) EXPECT_EQ(adjacency(*held), held_adjacency) << "round " << round;
            held = round % 2 == 0 ? patched : nullptr;
            if (held) held_adjacency = adjacency(*held);
        }
    }
}

// Components kept with the compact graph are followed through each change of shape, or
// computed anew when a change does not allow it, and always equal those of a fresh build. Some
// rounds skip the call or only ask for the graph (with reverse lists: a copy that keeps them),
// so later calls follow several steps at once; small graphs give many bridges to delete.
TEST(GraphSnapshotCache, KeptComponentsEqualFreshOnesAfterEveryCommit) {
    for (uint32_t seed : {11, 12, 13, 14, 15}) {
        SCOPED_TRACE(seed);
        NotedStore db(seed);
        for (int i = 0; i < 30; ++i) db.commit(db.random_changes(4));
        for (int round = 0; round < 200; ++round) {
            db.commit(db.random_changes(1 + round % 3));
            ReadView view(db.store, db.store.current_epoch());
            if (round % 7 == 5) {
                algo::GraphSnapshot::of(db.source(view), true);
                continue;
            }
            if (round % 7 == 6) continue;
            EXPECT_EQ(algo::connected_components(db.source(view)),
                      algo::connected_components(StoreGraphSource(view)))
                << "round " << round;
            EXPECT_EQ(algo::connected_component_count(db.source(view)),
                      algo::connected_component_count(StoreGraphSource(view)));
        }
    }
}

TEST(GraphSnapshotCache, ChangesItDidNotSeeMakeItBuildAnew) {
    NotedStore db(9);
    db.commit({wal::CreateNode{NodeId{0}, {}}, wal::CreateNode{NodeId{1}, {}}});
    ReadView first(db.store, db.store.current_epoch());
    algo::GraphSnapshot::of(db.source(first));
    // A bulk load installs without a note; a noted commit after it must not hide the gap.
    db.store.insert_edge(EdgeId{0}, NodeId{0}, NodeId{1}, 0, db.store.next_epoch());
    db.store.publish_epoch(db.store.next_epoch());
    db.commit({wal::CreateEdge{EdgeId{1}, NodeId{1}, NodeId{0}, SharedText("T")}});
    EXPECT_EQ(db.cache.get(db.store.current_epoch(), db.store.topology_epoch(), false), nullptr);
    ReadView now(db.store, db.store.current_epoch());
    EXPECT_EQ(algo::GraphSnapshot::of(db.source(now))->edge_count(), 2u);
}

// The numbers of an edge property that the graph cache keeps give what a fresh gather gives
// after each kind of commit, for the newest reader and for one older than the changes.
TEST(GraphSnapshotCache, KeptEdgeNumbersFollowEveryCommit) {
    NotedStore db(5);
    db.store.set_retain_history(true);
    const PropertyKey w("w");
    db.commit({wal::CreateNode{NodeId{0}, {}}, wal::CreateNode{NodeId{1}, {}},
               wal::CreateNode{NodeId{2}, {}},
               wal::CreateEdge{EdgeId{0}, NodeId{0}, NodeId{1}, SharedText("T")},
               wal::CreateEdge{EdgeId{1}, NodeId{1}, NodeId{2}, SharedText("T")},
               wal::SetEdgeProperty{EdgeId{0}, w, Value(2.0)},
               wal::SetEdgeProperty{EdgeId{1}, w, Value(int64_t{5})}});
    auto gather = [&](uint64_t epoch, double fallback) {
        ReadView view(db.store, epoch);
        StoreGraphSource source = db.source(view);
        auto graph = algo::GraphSnapshot::of(source);
        auto fresh = algo::gather_edge_numbers(NodeByNodeSource(source), *graph, "w", fallback);
        for (int repeat = 0; repeat < 2; ++repeat) {  // the second one reads the kept numbers
            EXPECT_EQ(algo::gather_edge_numbers(source, *graph, "w", fallback), fresh);
        }
        return fresh;
    };
    const uint64_t first = db.store.current_epoch();
    EXPECT_EQ(gather(first, 1.0), (std::vector<double>{2.0, 5.0}));
    struct Step {
        std::vector<wal::WalRecord> records;
        std::vector<double> expected;  // with fallback 1.0
    };
    const std::vector<Step> steps = {
        {{wal::SetEdgeProperty{EdgeId{0}, w, Value(7.0)}}, {7.0, 5.0}},
        {{wal::RemoveEdgeProperty{EdgeId{1}, w}}, {7.0, 1.0}},
        {{wal::SetEdgeProperty{EdgeId{1}, w, Value("heavy")}}, {7.0, 1.0}},
        {{wal::SetNodeProperty{NodeId{0}, w, Value(3.0)}}, {7.0, 1.0}},
        {{wal::SetEdgeProperty{EdgeId{1}, w, Value(0.5)}}, {7.0, 0.5}},
        {{wal::CreateEdge{EdgeId{2}, NodeId{2}, NodeId{0}, SharedText("T")},
          wal::SetEdgeProperty{EdgeId{2}, w, Value(4.0)}},
         {7.0, 0.5, 4.0}},
        {{wal::CreateEdge{EdgeId{3}, NodeId{0}, NodeId{2}, SharedText("T")}}, {7.0, 1.0, 0.5, 4.0}},
        {{wal::DeleteEdge{EdgeId{0}}}, {1.0, 0.5, 4.0}},
    };
    for (const Step& step : steps) {
        db.commit(step.records);
        EXPECT_EQ(gather(db.store.current_epoch(), 1.0), step.expected);
        EXPECT_EQ(gather(db.store.current_epoch(), 1.0), step.expected);
        gather(db.store.current_epoch(), 0.0);
        EXPECT_EQ(gather(first, 1.0), (std::vector<double>{2.0, 5.0}));
    }
}

}  // namespace
}  // namespace korvane
