#include "algo/traversal.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace korvane::algo {

namespace {

constexpr uint32_t kUnset = UINT32_MAX;

// One frame of an explicit depth-first stack: the node and the next out-slot to look at.
struct Frame {
    Index node;
    size_t cursor;
};

// Depth-first search from root; mark[x] == stamp means x was discovered by this search.
// Appends nodes to post_order as they finish.
void dfs_from(const GraphSnapshot& g, Index root, std::vector<uint32_t>& mark, uint32_t stamp,
              std::vector<Frame>& stack, std::vector<NodeId>& post_order) {
    mark[root] = stamp;
    stack.push_back({root, g.out_begin(root)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.cursor < g.out_end(top.node)) {
            Index next = g.target(top.cursor++);
            if (mark[next] == stamp) continue;
            mark[next] = stamp;
            stack.push_back({next, g.out_begin(next)});
        } else {
            post_order.push_back(g.node(top.node));
            stack.pop_back();
        }
    }
}

// Rem's union-find with splicing: a parent is never below its child, the root of a set is its
// largest index, and each step on the way up redirects a node to the other side's higher
// parent, so paths shorten as they are walked. Faster than ranks with compression here.
void unite_by_index(std::vector<Index>& parent, Index x, Index y) {
    while (parent[x] != parent[y]) {
        if (parent[x] < parent[y]) {
            if (x == parent[x]) {
                parent[x] = parent[y];
                return;
            }
            const Index up = parent[x];
            parent[x] = parent[y];
            x = up;
        } else {
            if (y == parent[y]) {
                parent[y] = parent[x];
                return;
            }
            const Index up = parent[y];
            parent[y] = parent[x];
            y = up;
        }
    }
}

// Points every node straight at its root (parent[x] >= x, so one descending pass does it).
void compress(std::vector<Index>& parent) {
    for (size_t x = parent.size(); x-- > 0;) parent[x] = parent[parent[x]];
}

// The root that most of a few evenly spread nodes share: the largest component, very likely.
Index common_root(const std::vector<Index>& parent) {
    constexpr size_t kSamples = 1024;
    std::vector<Index> roots;
    const size_t step = std::max<size_t>(1, parent.size() / kSamples);
    for (size_t x = 0; x < parent.size(); x += step) roots.push_back(parent[x]);
    std::sort(roots.begin(), roots.end());
    Index best = roots.front();
    size_t best_run = 0;
    for (size_t i = 0, j; i < roots.size(); i = j) {
        for (j = i; j < roots.size() && roots[j] == roots[i]; ++j) {}
        if (j - i > best_run) best = roots[i], best_run = j - i;
    }
    return best;
}

// A bit per node (12.5 KB for 100,000 nodes: it stays in the first-level cache).
class NodeBits {
public:
    explicit NodeBits(size_t n) : words_((n + 63) / 64, 0) {}
    void set(Index x) { words_[x / 64] |= uint64_t{1} << (x % 64); }
    bool test(Index x) const { return (words_[x / 64] >> (x % 64)) & 1; }

private:
    std::vector<uint64_t> words_;
};

// Unites every edge whose target is outside the large component with its source. Targets are
// read in one flat pass, a block of slots at a time; a source is found by walking the offsets
// alongside, since the slots ascend.
void unite_edges_into_outside(const GraphSnapshot& g, const NodeBits& in_big,
                              std::vector<Index>& parent) {
    constexpr size_t kBlock = 4096;
    std::array<uint32_t, kBlock> outside_slots;
    const size_t m = g.edge_count();
    Index u = 0;
    for (size_t begin = 0; begin < m; begin += kBlock) {
        const size_t end = std::min(m, begin + kBlock);
        size_t count = 0;
        for (size_t slot = begin; slot < end; ++slot) {
            outside_slots[count] = static_cast<uint32_t>(slot);
            count += !in_big.test(g.target(slot));
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = outside_slots[i];
            while (g.out_end(u) <= slot) ++u;
            unite_by_index(parent, u, g.target(slot));
        }
    }
}

// Weak components as roots: parent[x] is the root of x's set once it returns.
// Uniting every node with its first two out-neighbours, one round at a time with the trees
// flattened in between, already joins most of a large component. After that an edge between
// two of its nodes changes nothing, and a bit per node tells so without reading the parent
// array; only the edges that touch a node outside it are united.
std::vector<Index> component_parents(const GraphSnapshot& g) {
    constexpr size_t kSampledRounds = 2;
    const size_t n = g.node_count();
    std::vector<Index> parent(n);
    std::iota(parent.begin(), parent.end(), Index{0});
    if (n == 0) return parent;
    for (size_t round = 0; round < kSampledRounds; ++round) {
        for (Index u = 0; u < n; ++u) {
            if (g.out_degree(u) > round) unite_by_index(parent, u, g.target(g.out_begin(u) + round));
        }
        compress(parent);
    }
    const Index big = common_root(parent);
    NodeBits in_big(n);
    for (Index x = 0; x < n; ++x) {
        if (parent[x] == big) in_big.set(x);
    }
    for (Index u = 0; u < n; ++u) {
        if (in_big.test(u)) continue;
        for (Index v : g.out(u)) unite_by_index(parent, u, v);
    }
    unite_edges_into_outside(g, in_big, parent);
    compress(parent);
    return parent;
}

}  // namespace

std::vector<NodeId> bfs(const GraphSource& source, NodeId start) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    Index s = g.index_of(start);
    if (s == kNoIndex) return {};
    std::vector<char> visited(g.node_count(), 0);
    std::vector<Index> queue{s};
    visited[s] = 1;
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
                if (visited[v]) continue;
                visited[v] = 1;
                next.push_back(v);
            }
        }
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
        dfs_from(g, r, mark, ++stamp, stack, post_order);
    }
    return post_order;
}

NodeValues<uint64_t> connected_components(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<Index> parent = component_parents(g);
    // Numbers by first appearance in node-set order, so they depend on the partition only.
    std::vector<uint32_t> number_of_root(n, kUnset);
    uint32_t next_number = 0;
    NodeValues<uint64_t> components(n);
    for (Index i = 0; i < n; ++i) {
        uint32_t& number = number_of_root[parent[i]];
        if (number == kUnset) number = next_number++;
        components[i] = {g.node(i), number};
    }
    return components;
}

uint64_t connected_component_count(const GraphSource& source) {
    uint64_t count = 0;
    for (const auto& [node, number] : connected_components(source)) {
        count = std::max(count, number + 1);
    }
    return count;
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
                if (order[w] == kUnset) {
                    discover(w);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            frames.pop_back();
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
    for (size_t s = 0; s < g.edge_count(); ++s) ++in_degree[g.target(s)];
    std::vector<Index> work;
    for (Index i = 0; i < n; ++i) {
        if (in_degree[i] == 0) work.push_back(i);
    }
    std::vector<NodeId> order;
    order.reserve(n);
    while (!work.empty()) {
        Index u = work.back();
        work.pop_back();
        order.push_back(g.node(u));
        for (Index v : g.out(u)) {
            if (--in_degree[v] == 0) work.push_back(v);
        }
    }
    if (order.size() != n) return std::nullopt;
    return order;
}

bool is_dag(const GraphSource& source) { return topological_sort(source).has_value(); }

}  // namespace korvane::algo
