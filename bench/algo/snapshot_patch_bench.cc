// Micro benchmark of the algorithms' compact graph over a stored graph of 100,000 nodes and
// 1,000,000 edges: building it from the store against patching it after a change of shape.
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

#include "algo/graph_snapshot.h"
#include "engine/database.h"
#include "engine/store_graph_source.h"

using namespace korvane;

namespace {

// Runs fn three times and returns the fastest run in milliseconds; starting from 1e300 makes the
// first run always replace it, and the minimum damps noise from other work on the machine.
double best_ms(const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        fn();
        std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main() {
    constexpr uint64_t kNodes = 100'000, kEdges = 1'000'000;
    // An in-memory database, so building and patching are timed without disk access.
    auto db = *Database::open(DatabaseConfig::in_memory());
    std::mt19937_64 rng(7);
    for (uint64_t i = 0; i < kNodes; ++i) (void)db->create_node({});
    for (uint64_t i = 0; i < kEdges; ++i) {
        (void)db->create_edge(NodeId{rng() % kNodes}, NodeId{rng() % kNodes}, "E");
    }
    // Every row runs inside this one read, so each build and patch sees the same stored graph.
    db->read([&](const ReadView& view) {
        StoreGraphSource source(view);
        const auto forward = algo::GraphSnapshot::build(source);
        const auto both = algo::GraphSnapshot::build(source, true);
        // Three change sets: one adds an edge from node 5 to node 50,000, one deletes node 50,000,
        // and one deletes exactly the edge the first adds.
        algo::TopologyChanges add_edge, delete_node, delete_added;
        add_edge.create_edge(EdgeId{kEdges}, NodeId{5}, NodeId{kNodes / 2});
        delete_added.delete_edge(EdgeId{kEdges}, NodeId{5}, NodeId{kNodes / 2});
        // A copy of both that is patched in place, so the snapshots used by the other patch rows
        // keep their original shape.
        auto work = both;
        delete_node.delete_node(NodeId{kNodes / 2});
        struct Row {
            const char* name;
            std::function<void()> run;
        };
        // The in-place row adds the edge and then deletes it again, returning work to its starting
        // shape, so each of the three timed runs patches the same graph.
        const Row rows[] = {
            {"build", [&] { algo::GraphSnapshot::build(source); }},
            {"build with reverse", [&] { algo::GraphSnapshot::build(source, true); }},
            {"patch: one edge", [&] { (void)forward.patched(add_edge); }},
            {"patch with reverse: one edge", [&] { (void)both.patched(add_edge); }},
            {"in place with reverse: edge added, removed", [&] {
                 (void)work.patch_in_place(add_edge);
                 (void)work.patch_in_place(delete_added);
             }},
            {"patch: one node deleted", [&] { (void)forward.patched(delete_node); }},
            {"patch with reverse: node deleted", [&] { (void)both.patched(delete_node); }},
        };
        // Each row reports its best of three runs.
        for (const Row& row : rows) std::printf("%-44s %8.1f ms\n", row.name, best_ms(row.run));
        return 0;
    });
    return 0;
}
