#include "algo/weak_components.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace korvane::algo {

namespace {

constexpr uint32_t kUnset = UINT32_MAX;

// Rem's union-find with splicing: a parent is never below its child, the root of a set is its
// largest index, and each step on the way up redirects a node to the other side's higher
// parent, so paths shorten as they are walked. Faster than ranks with compression here.
// True when x and y were in two sets, now joined.
bool unite_by_index(std::vector<Index>& parent, Index x, Index y) {
    while (parent[x] != parent[y]) {
        if (parent[x] < parent[y]) {
            if (x == parent[x]) {
                parent[x] = parent[y];
                return true;
            }
            const Index up = parent[x];
            parent[x] = parent[y];
            x = up;
        } else {
            if (y == parent[y]) {
                parent[y] = parent[x];
                return true;
            }
            const Index up = parent[y];
            parent[y] = parent[x];
            y = up;
        }
    }
    return false;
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

// The forest's bits by edge id, grown as ids come; ids beyond `limit` stop the keeping.
class ForestMarks {
public:
    ForestMarks(WeakComponents& c, size_t limit) : c_(c), limit_(limit) {}
    void mark(EdgeId edge) {
        if (!c_.forest_kept) return;
        const uint64_t word = edge.value / 64;
        if (word >= c_.forest.size()) {
            if (edge.value >= limit_) {
                c_.forest_kept = false;
                c_.forest = {};
                return;
            }
            c_.forest.resize(std::max<size_t>(word + 1, 2 * c_.forest.size()), 0);
        }
        c_.forest[word] |= uint64_t{1} << (edge.value % 64);
    }
    bool marked(EdgeId edge) const {
        const uint64_t word = edge.value / 64;
        return word < c_.forest.size() && ((c_.forest[word] >> (edge.value % 64)) & 1);
    }

private:
    WeakComponents& c_;
    size_t limit_;
};

// Ids handed out from 0 stay below a small multiple of the graph's size; further apart, a bit
// per id would cost more than the graph.
size_t forest_limit(const GraphSnapshot& g) {
    return 16 * (g.edge_count() + g.node_count()) + 65536;
}

// Unites the ends of the edge in `slot`, whose source is u, noting the edge when it joins two
// sets.
void unite_slot(const GraphSnapshot& g, Index u, size_t slot, std::vector<Index>& parent,
                ForestMarks& forest) {
    if (unite_by_index(parent, u, g.target(slot))) forest.mark(g.edge(slot));
}

// Unites every edge whose target is outside the large component with its source. Targets are
// read in one flat pass, a block of slots at a time; a source is found by walking the offsets
// alongside, since the slots ascend.
void unite_edges_into_outside(const GraphSnapshot& g, const NodeBits& in_big,
                              std::vector<Index>& parent, ForestMarks& forest) {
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
            unite_slot(g, u, slot, parent, forest);
        }
    }
}

// Weak components as roots: parent[x] is the root of x's set once it returns.
// Uniting every node with its first two out-neighbours, one round at a time with the trees
// flattened in between, already joins most of a large component. After that an edge between
// two of its nodes changes nothing, and a bit per node tells so without reading the parent
// array; only the edges that touch a node outside it are united.
std::vector<Index> component_parents(const GraphSnapshot& g, ForestMarks& forest) {
    constexpr size_t kSampledRounds = 2;
    const size_t n = g.node_count();
    std::vector<Index> parent(n);
    std::iota(parent.begin(), parent.end(), Index{0});
    if (n == 0) return parent;
    for (size_t round = 0; round < kSampledRounds; ++round) {
        for (Index u = 0; u < n; ++u) {
            if (g.out_degree(u) > round) unite_slot(g, u, g.out_begin(u) + round, parent, forest);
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
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) unite_slot(g, u, s, parent, forest);
    }
    unite_edges_into_outside(g, in_big, parent, forest);
    compress(parent);
    return parent;
}

// Numbers by first appearance in node-set order, from flattened roots.
void number_components(WeakComponents& c) {
    const size_t n = c.root.size();
    std::vector<uint32_t> number_of_root(n, kUnset);
    uint32_t next_number = 0;
    c.number.resize(n);
    for (Index i = 0; i < n; ++i) {
        uint32_t& number = number_of_root[c.root[i]];
        if (number == kUnset) number = next_number++;
        c.number[i] = number;
    }
    c.count = next_number;
}

std::shared_ptr<WeakComponents> computed(const GraphSnapshot& g) {
    auto c = std::make_shared<WeakComponents>();
    ForestMarks forest(*c, forest_limit(g));
    c->root = component_parents(g, forest);
    number_components(*c);
    return c;
}

// `kept` brought to g's shape through `steps`, or null when a step does more than create nodes
// and edges or delete edges outside the forest. Nodes made since come after the kept ones
// (node-set order is ascending id, and new ids are higher), so old positions hold.
std::shared_ptr<WeakComponents> updated(const GraphSnapshot& g, const WeakComponents& kept,
                                        const std::vector<const TopologyChanges*>& steps) {
    using Kind = TopologyChanges::Kind;
    const size_t old_n = kept.root.size();
    const size_t n = g.node_count();
    size_t created_nodes = 0;
    for (const TopologyChanges* step : steps) {
        for (const auto& change : step->changes) {
            if (change.kind == Kind::DeleteNode) return nullptr;
            if (change.kind != Kind::CreateNode) continue;
            const Index at = g.index_of(change.node);
            if (at == kNoIndex || at < old_n) return nullptr;
            ++created_nodes;
        }
    }
    if (n != old_n + created_nodes) return nullptr;

    auto c = std::make_shared<WeakComponents>();
    c->root.resize(n);
    std::copy(kept.root.begin(), kept.root.end(), c->root.begin());
    std::iota(c->root.begin() + static_cast<ptrdiff_t>(old_n), c->root.end(), Index(old_n));
    c->forest = kept.forest;
    c->forest_kept = kept.forest_kept;
    ForestMarks forest(*c, forest_limit(g));
    bool joined = false;
    for (const TopologyChanges* step : steps) {
        for (const auto& change : step->changes) {
            if (change.kind == Kind::CreateEdge) {
                const Index u = g.index_of(change.node);
                const Index v = g.index_of(change.target);
                if (u == kNoIndex || v == kNoIndex) return nullptr;
                if (unite_by_index(c->root, u, v)) {
                    forest.mark(change.edge);
                    joined = true;
                }
            } else if (change.kind == Kind::DeleteEdge) {
                // Without a forest edge the forest still spans every component.
                if (!c->forest_kept || forest.marked(change.edge)) return nullptr;
            }
        }
    }
    // Walking a path splices it, so the roots are flattened again even when nothing joined.
    compress(c->root);
    if (!joined && created_nodes == 0) {
        c->number = kept.number;
        c->count = kept.count;
        return c;
    }
    number_components(*c);
    return c;
}

}  // namespace

std::shared_ptr<const WeakComponents> weak_components(const GraphSnapshot& g) {
    const uint64_t stamp = g.history().stamp();
    auto kept = g.kept_components();
    if (kept && kept->stamp == stamp) return kept;
    std::shared_ptr<WeakComponents> fresh;
    if (kept) {
        if (auto steps = g.history().changes_since(kept->stamp)) fresh = updated(g, *kept, *steps);
    }
    if (!fresh) fresh = computed(g);
    fresh->stamp = stamp;
    g.keep_components(fresh);
    return fresh;
}

}  // namespace korvane::algo
