/*
 * Every entry point takes a GraphSnapshot of the source, maps the start NodeId to a dense Index,
 * walks with vectors indexed by Index, and maps results back through g.node. bfs and bfs_layers
 * mark a node when it is queued. dfs and dfs_all share dfs_from, whose stamped marks and frame
 * stack carry over from one search to the next. strongly_connected_components runs its own frame
 * loop carrying Tarjan's low values. The component functions hand the snapshot to weak_components,
 * and topological_sort counts in-degrees over all edge slots before draining a work list.
 */
#include "algo/traversal.h"

#include <algorithm>

#include "algo/weak_components.h"

namespace korvane::algo {

namespace {

// Discovery index of a node not yet reached; order and low start here.
constexpr uint32_t kUnset = UINT32_MAX;

// One frame of an explicit depth-first stack: the node and the next out-slot to look at.
struct Frame {
    Index node;
    // An edge slot in [out_begin(node), out_end(node)); it is advanced before a child frame is
    // pushed, so the parent resumes at the following slot once the child finishes.
    size_t cursor;
};

// Depth-first search from root; mark[x] == stamp means x was discovered by this search.
// Appends nodes to post_order as they finish.
void dfs_from(const GraphSnapshot& g, Index root, std::vector<uint32_t>& mark, uint32_t stamp,
              std::vector<Frame>& stack, std::vector<NodeId>& post_order) {
    // Marking the root before its frame is pushed turns a self-loop or an edge back to it into a
    // skip.
    mark[root] = stamp;
    stack.push_back({root, g.out_begin(root)});
    while (!stack.empty()) {
        // This reference is not touched after push_back, which may reallocate the stack.
        Frame& top = stack.back();
        if (top.cursor < g.out_end(top.node)) {
            Index next = g.target(top.cursor++);
            if (mark[next] == stamp) continue;
            // Marking on discovery gives each node at most one frame per search, so it enters
            // post_order at most once per search.
            mark[next] = stamp;
            stack.push_back({next, g.out_begin(next)});
        } else {
            post_order.push_back(g.node(top.node));
            stack.pop_back();
        }
    }
}

}  // namespace

std::vector<NodeId> bfs(const GraphSource& source, NodeId start) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    if (s == kNoIndex) return {};
    std::vector<char> visited(g.node_count(), 0);
    std::vector<Index> queue{s};
    // Marked before the loop, so an edge back to start does not queue it again.
    visited[s] = 1;
    // The queue grows while it is read, so a head index is used instead of an iterator that
    // push_back could invalidate. Example: edges a->b, a->c, b->c give a, b, c.
    for (size_t head = 0; head < queue.size(); ++head) {
        for (Index v : g.out(queue[head])) {
            if (visited[v]) continue;
            visited[v] = 1;
            queue.push_back(v);
        }
    }
    std::vector<NodeId> order(queue.size());
    for (size_t i = 0; i < queue.size(); ++i) order[i] = g.node(queue[i]);
    return order;
}

std::vector<std::vector<NodeId>> bfs_layers(const GraphSource& source, NodeId start) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    if (s == kNoIndex) return {};
    std::vector<char> visited(g.node_count(), 0);
    visited[s] = 1;
    std::vector<std::vector<NodeId>> layers;
    std::vector<Index> current{s};
    std::vector<Index> next;
    while (!current.empty()) {
        auto& layer = layers.emplace_back();
        layer.reserve(current.size());
        for (Index u : current) layer.push_back(g.node(u));
        next.clear();
        for (Index u : current) {
            for (Index v : g.out(u)) {
                // Marked when queued, so a node reached from two nodes of one layer lands in the
                // next layer once.
                if (visited[v]) continue;
                visited[v] = 1;
                next.push_back(v);
            }
        }
        // Swapping reuses both buffers; next is cleared at the top of the loop, and an empty next
        // ends the walk without adding a layer.
        std::swap(current, next);
    }
    return layers;
}

std::vector<NodeId> dfs(const GraphSource& source, NodeId start) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    if (s == kNoIndex) return {};
    std::vector<uint32_t> mark(g.node_count(), 0);
    std::vector<Frame> stack;
    std::vector<NodeId> post_order;
    // Stamp 1 against marks of 0: every node starts undiscovered.
    dfs_from(g, s, mark, 1, stack, post_order);
    return post_order;
}

std::vector<NodeId> dfs_all(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    // mark[x] holds the number of the latest search that discovered x (0: never discovered),
    // so a fresh stamp gives each search empty marks of its own.
    std::vector<uint32_t> mark(g.node_count(), 0);
    std::vector<Frame> stack;
    std::vector<NodeId> post_order;
    uint32_t stamp = 0;
    for (Index r = 0; r < g.node_count(); ++r) {
        if (mark[r] != 0) continue;
        // Example: edges 0->1 and 2->1 give [1, 0] from root 0; node 1 is skipped as a root; root
        // 2 with stamp 2 sees 1 as unmarked and gives [1, 2], so the result is [1, 0, 1, 2].
        dfs_from(g, r, mark, ++stamp, stack, post_order);
    }
    return post_order;
}

NodeValues<uint64_t> connected_components(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    // weak_components may hand back a result kept with g instead of running the union-find again.
    auto components = weak_components(g);
    NodeValues<uint64_t> numbers(g.node_count());
    for (Index i = 0; i < g.node_count(); ++i) numbers[i] = {g.node(i), components->number[i]};
    return numbers;
}

uint64_t connected_component_count(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    return weak_components(*snapshot)->count;
}

NodeValues<uint64_t> strongly_connected_components(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<uint32_t> order(n, kUnset);  // discovery index
    std::vector<uint32_t> low(n, kUnset);
    std::vector<char> on_stack(n, 0);
    std::vector<uint64_t> component(n, 0);
    std::vector<Index> tarjan_stack;
    std::vector<Frame> frames;
    uint32_t counter = 0;
    uint64_t next_component = 0;

    auto discover = [&](Index v) {
        order[v] = low[v] = counter++;
        on_stack[v] = 1;
        tarjan_stack.push_back(v);
        frames.push_back({v, g.out_begin(v)});
    };
    for (Index r = 0; r < n; ++r) {
        if (order[r] != kUnset) continue;
        discover(r);
        while (!frames.empty()) {
            Frame& top = frames.back();
            Index v = top.node;
            if (top.cursor < g.out_end(v)) {
                Index w = g.target(top.cursor++);
                // Tree edge: w gets its own frame, and its low value is folded into v when w's
                // frame is popped.
                if (order[w] == kUnset) {
                    discover(w);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            frames.pop_back();
            // v is the first-discovered node of its component, which is everything from v up on
            // tarjan_stack. Example: edges 0->1, 1->0, 1->2 finish node 2 first as component 0,
            // then pop 1 and 0 as component 1.
            if (low[v] == order[v]) {
                Index x;
                do {
                    x = tarjan_stack.back();
                    tarjan_stack.pop_back();
                    on_stack[x] = 0;
                    component[x] = next_component;
                } while (x != v);
                ++next_component;
            }
            // The parent is the frame now on top, because v's frame was pushed right above it.
            if (!frames.empty()) {
                Index parent = frames.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    NodeValues<uint64_t> result(n);
    for (Index i = 0; i < n; ++i) result[i] = {g.node(i), component[i]};
    return result;
}

std::optional<std::vector<NodeId>> topological_sort(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<uint32_t> in_degree(n, 0);
    // One count per edge slot: parallel edges each count, and a self-loop keeps its node above
    // zero for good.
    for (size_t s = 0; s < g.edge_count(); ++s) ++in_degree[g.target(s)];
    std::vector<Index> work;
    for (Index i = 0; i < n; ++i) {
        if (in_degree[i] == 0) work.push_back(i);
    }
    std::vector<NodeId> order;
    order.reserve(n);
    while (!work.empty()) {
        // Taking from the back makes the most recently freed node the next one output.
        Index u = work.back();
        work.pop_back();
        order.push_back(g.node(u));
        for (Index v : g.out(u)) {
            if (--in_degree[v] == 0) work.push_back(v);
        }
    }
    // Nodes on a cycle, and nodes reached only through one, never drop to in-degree zero. Example:
    // edges 0->1, 1->2, 2->1 output only 0, so the result is absent.
    if (order.size() != n) return std::nullopt;
    return order;
}

// Builds the whole order and discards it.
bool is_dag(const GraphSource& source) { return topological_sort(source).has_value(); }

}  // namespace korvane::algo
