// Walk enumeration and the test that lets walks be counted level by level instead.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exec/walk_enumerator.h"
#include "exec/walk_region.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::exec {
namespace {

struct WalkCase {
    std::string name;
    int nodes;
    std::vector<std::pair<int, int>> edges;  // directed, all of one type
    Direction direction;
    int64_t lower;
    std::optional<int64_t> upper;
    bool cannot_repeat;  // from node 0
    int walks;           // from node 0, no edge twice
};

class WalksTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalksTest, RepeatTestAndEnumerationFromTheFirstNode) {
    const WalkCase& c = GetParam();
    LpgStore store;
    const uint32_t type = store.edge_type_id("R");
    for (int i = 0; i < c.nodes; ++i) store.insert_node(store.allocate_node_id(), {}, 1);
    for (auto [a, b] : c.edges) {
        store.insert_edge(store.allocate_edge_id(), NodeId(a), NodeId(b), type, 1);
    }
    store.publish_epoch(1);
    ReadView view(store);
    WalkShape shape;
    shape.matcher.direction = c.direction;
    shape.lower = c.lower;
    shape.upper = c.upper;
    EXPECT_EQ(walks_cannot_repeat_edges(view, shape, NodeId(0)), c.cannot_repeat);
    WalkEnumerator walks(shape);
    int found = 0;
    for (int run = 0; run < 2; ++run) {  // a second start reuses the enumerator's memory
        walks.start(view, NodeId(0));
        found = 0;
        while (walks.next(view)) ++found;
    }
    EXPECT_EQ(found, c.walks);
}

const auto kOut = Direction::Outgoing;
const auto kBoth = Direction::Both;

INSTANTIATE_TEST_SUITE_P(
    Shapes, WalksTest,
    ::testing::Values(
        // A diamond 0->1->3, 0->2->3, 3->4: no cycle, walks meet again.
        WalkCase{"diamond", 5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}}, kOut, 1, std::nullopt,
                 true, 6},
        // A cycle 0->1->2->0: within two edges nothing can repeat; three may come back to 0.
        WalkCase{"cycle_short", 3, {{0, 1}, {1, 2}, {2, 0}}, kOut, 1, 2, true, 2},
        WalkCase{"cycle_long", 3, {{0, 1}, {1, 2}, {2, 0}}, kOut, 1, 5, false, 3},
        // A cycle 1->2->1 after 0->1: taking 1->2 again needs four edges.
        WalkCase{"far_cycle", 3, {{0, 1}, {1, 2}, {2, 1}}, kOut, 0, 2, true, 3},
        WalkCase{"near_cycle", 3, {{0, 1}, {1, 2}, {2, 1}}, kOut, 0, 4, false, 4},
        // A self-loop on the start: two edges could take it twice.
        WalkCase{"self_loop", 2, {{0, 0}, {0, 1}}, kOut, 1, 1, true, 2},
        WalkCase{"self_loop_twice", 2, {{0, 0}, {0, 1}}, kOut, 2, 2, false, 1},
        // Undirected walks can always go back: never counted by level.
        WalkCase{"undirected_path", 3, {{0, 1}, {1, 2}}, kBoth, 1, 3, false, 2},
        // Two parallel edges undirected: 0-1 by either, and back by the other.
        WalkCase{"undirected_parallel", 2, {{0, 1}, {0, 1}}, kBoth, 1, std::nullopt, false, 4},
        // Zero-length walks yield the start.
        WalkCase{"zero", 2, {{0, 1}}, kOut, 0, 0, true, 1}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane::exec
