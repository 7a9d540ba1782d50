/*
 * Runs graph algorithms so that they match NetworkX's results, each entry point taking its own
 * snapshot of the source, working on dense node positions with per-position scratch vectors, and
 * turning positions into NodeId only when building output. Results and tie-breaks follow
 * node-position order, adjacency order or the caller's visit_order, so those orders must be
 * NetworkX's for the outputs to agree. Small helper structs keep the per-run state of the
 * cut-vertex search and of label counting.
 */
#include "algo/networkx_variants.h"

#include <algorithm>
#include <cmath>

namespace korvane::algo {

std::optional<NodeValues<double>> pagerank_l1(const GraphSource& source, double damping,
                                              uint64_t max_iterations, double tolerance,
                                              PropertyName weight) {
    // The reverse CSR backs g.in and g.in_slots in the pull-style update below.
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    // An empty graph yields an empty result, not absence.
    if (n == 0) return NodeValues<double>{};
    const std::vector<double> weights = gather_weights(source, g, weight);
    const double count = static_cast<double>(n);
    std::vector<double> out_weight(n, 0.0);
    std::vector<Index> dangling;
    for (Index j = 0; j < n; ++j) {
        for (size_t s = g.out_begin(j); s < g.out_end(j); ++s) out_weight[j] += weights[s];
        // A dangling node's rank mass is spread evenly over all n nodes on every iteration.
        if (out_weight[j] == 0.0) dangling.push_back(j);
    }
    std::vector<double> rank(n, 1.0 / count), next(n), share(n, 0.0);
    for (uint64_t iteration = 0; iteration < max_iterations; ++iteration) {
        double dangling_sum = 0.0;
        for (Index d : dangling) dangling_sum += rank[d];
        for (Index j = 0; j < n; ++j) {
            // share is rank per unit of out-weight, so a source's contribution along an edge is
            // share times that edge's weight.
            share[j] = out_weight[j] == 0.0 ? 0.0 : rank[j] / out_weight[j];
        }
        double change = 0.0;
        for (Index t = 0; t < n; ++t) {
            double inflow = 0.0;
            auto sources = g.in(t);
            auto slots = g.in_slots(t);
            for (size_t k = 0; k < sources.size(); ++k) inflow += share[sources[k]] * weights[slots[k]];
            // Example: n 2, damping 0.85, no inflow and dangling_sum 0 give next 0.15 / 2 = 0.075.
            next[t] = damping * (inflow + dangling_sum / count) + (1.0 - damping) / count;
            change += std::fabs(next[t] - rank[t]);
        }
        std::swap(rank, next);
        // After the swap rank holds the new values; the total absolute change is tested against n
        // × tolerance. With max_iterations 0 the loop never runs and the result is absent.
        if (change < count * tolerance) {
            NodeValues<double> result(n);
            for (Index i = 0; i < n; ++i) result[i] = {g.node(i), rank[i]};
            return result;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<NodeId, NodeId>> bfs_tree_edges(const GraphSource& source, NodeId start,
                                                      uint64_t depth_limit) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    std::vector<std::pair<NodeId, NodeId>> edges;
    Index s = g.index_of(start);
    // An unknown start gives no edges; depth_limit 0 gives none either, since the loop body never
    // runs.
    if (s == kNoIndex) return edges;
    std::vector<char> seen(g.node_count(), 0);
    seen[s] = 1;
    std::vector<Index> layer{s}, next_layer;
    for (uint64_t depth = 0; depth < depth_limit && !layer.empty(); ++depth) {
        next_layer.clear();
        for (Index parent : layer) {
            for (Index child : g.out(parent)) {
                if (seen[child]) continue;
                // Marking on discovery gives each node one parent: the first node of the current
                // layer, in layer order then adjacency order, that reaches it.
                seen[child] = 1;
                next_layer.push_back(child);
                edges.emplace_back(g.node(parent), g.node(child));
            }
        }
        std::swap(layer, next_layer);
    }
    return edges;
}

namespace {

// Iterative depth-first search with discovery times and low-links; its vectors are indexed by node
// position and kept across search_from calls, so visited carries from one component to the next.
struct CutVertexSearch {
    explicit CutVertexSearch(const GraphSnapshot& graph)
        : g(graph), visited(graph.node_count(), 0), discovery(graph.node_count(), 0),
          low(graph.node_count(), 0), emitted(graph.node_count(), 0) {}

    // One active node of the search: parent is the node being expanded, grandparent the node it
    // was entered from (start itself in the root frame), cursor its next out slot.
    struct Frame {
        Index grandparent;
        Index parent;
        size_t cursor;
    };

    void emit(Index v) {
        // Several children can prove the same cut vertex; emitted keeps only its first proof.
        if (emitted[v]) return;
        emitted[v] = 1;
        found.push_back(g.node(v));
    }

    // Discovery times count from 0 within the component of start.
    void search_from(Index start) {
        uint32_t discovered = 1;
        visited[start] = 1;
        discovery[start] = low[start] = 0;
        size_t root_children = 0;
        stack.push_back({start, start, g.out_begin(start)});
        while (!stack.empty()) {
            Frame& top = stack.back();
            // top refers into stack, which push_back may reallocate, so parent is copied here and
            // top is not touched after a push.
            const Index parent = top.parent;
            if (top.cursor < g.out_end(parent)) {
                Index child = g.target(top.cursor++);
                // Skipping slots that lead back to the entering node keeps the tree edge from
                // being read as a back edge.
                if (child == top.grandparent) continue;
                if (!visited[child]) {
                    visited[child] = 1;
                    discovery[child] = low[child] = discovered++;
                    stack.push_back({parent, child, g.out_begin(child)});
                } else if (discovery[child] <= discovery[parent]) {
                    low[parent] = std::min(low[parent], discovery[child]);
                }
                continue;
            }
            const Index grandparent = top.grandparent;
            stack.pop_back();
            // After the pop the top frame is grandparent's; more than one frame left means
            // grandparent is not the root, so a subtree whose low-link cannot climb above
            // grandparent proves it a cut vertex.
            if (stack.size() > 1) {
                if (low[parent] >= discovery[grandparent]) emit(grandparent);
                low[grandparent] = std::min(low[parent], low[grandparent]);
            } else if (stack.size() == 1) {
                ++root_children;
            }
        }
        // The root is emitted only after its whole search, so it follows any cut vertices found
        // inside it.
        if (root_children > 1) emit(start);
    }

    const GraphSnapshot& g;
    std::vector<char> visited;
    std::vector<uint32_t> discovery;
    std::vector<uint32_t> low;
    std::vector<char> emitted;
    std::vector<Frame> stack;
    std::vector<NodeId> found;
};

}  // namespace

std::vector<NodeId> articulation_points_in_search_order(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    CutVertexSearch search(*snapshot);
    // Starting in node-position order makes each start the root of one component's search.
    for (Index start = 0; start < snapshot->node_count(); ++start) {
        if (!search.visited[start]) search.search_from(start);
    }
    return std::move(search.found);
}

namespace {

// Most frequent neighbour labels of one node; counts live in a per-label array cleared after use.
class LabelCounts {
public:
    // count_ is indexed by label, so labels must stay below n; they start as positions and only
    // ever take neighbours' labels.
    explicit LabelCounts(size_t n) : count_(n, 0) {}

    // Fills `best` with the labels of highest count among u's neighbours.
    void most_frequent(const GraphSnapshot& g, const std::vector<uint64_t>& label, Index u,
                       std::vector<uint64_t>& best) {
        best.clear();
        uint32_t top = 0;
        for (Index v : g.out(u)) {
            uint64_t l = label[v];
            // touched_ lists each label at its first count, so resetting costs only the labels
            // seen, and best comes out in order of first appearance among u's neighbours.
            if (count_[l]++ == 0) touched_.push_back(l);
            top = std::max(top, count_[l]);
        }
        for (uint64_t l : touched_) {
            if (count_[l] == top) best.push_back(l);
            count_[l] = 0;
        }
        touched_.clear();
    }

private:
    std::vector<uint32_t> count_;
    std::vector<uint64_t> touched_;
};

}  // namespace

std::vector<uint64_t> semi_synchronous_labels(const GraphSource& source,
                                              const std::vector<Index>& visit_order) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<uint64_t> label(n);
    for (Index i = 0; i < n; ++i) label[i] = i;
    LabelCounts counts(n);
    std::vector<uint64_t> best;
    auto holds_a_best_label = [&](Index u) {
        counts.most_frequent(g, label, u, best);
        return std::find(best.begin(), best.end(), label[u]) != best.end();
    };
    // Stopping test: every node with neighbours already holds one of its most frequent neighbour
    // labels; nodes without neighbours never block it.
    auto complete = [&] {
        for (Index u = 0; u < n; ++u) {
            if (g.out_degree(u) > 0 && !holds_a_best_label(u)) return false;
        }
        return true;
    };
    while (!complete()) {
        // Labels change in place, so later nodes in the sweep already see earlier nodes' new
        // labels.
        for (Index u : visit_order) {
            if (g.out_degree(u) == 0) continue;
            counts.most_frequent(g, label, u, best);
            if (best.size() == 1) {
                label[u] = best.front();
            } else if (std::find(best.begin(), best.end(), label[u]) == best.end()) {
                // Example: best {4, 9} with own label 2 gives 9; with own label 4 the label stays
                // 4.
                label[u] = *std::max_element(best.begin(), best.end());
            }
        }
    }
    return label;
}

LouvainLevel networkx_louvain_level(const GraphSource& source,
                                    const std::vector<Index>& visit_order, double resolution,
                                    PropertyName weight) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    const std::vector<double> weights = gather_weights(source, g, weight);
    // Weighted degree: every neighbour entry once, a self-loop once more; m is half their sum.
    std::vector<double> degree(n, 0.0);
    double degree_sum = 0.0;
    for (Index u = 0; u < n; ++u) {
        double self = 0.0;
        bool has_self = false;
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
            degree[u] += weights[s];
            if (g.target(s) == u) {
                self = weights[s];
                has_self = true;
            }
        }
        // Only the weight of the last self-loop slot met is added a second time.
        if (has_self) degree[u] += self;
        degree_sum += degree[u];
    }
    const double m = degree_sum / 2.0;
    // 2m² is the denominator of the degree terms in the gain formula below.
    const double two_m_squared = 2.0 * (m * m);
    // total[c] is the degree sum of community c; every node starts alone, so it begins as the
    // degree vector.
    std::vector<double> total = degree;
    LouvainLevel level;
    level.community.resize(n);
    for (Index i = 0; i < n; ++i) level.community[i] = i;
    std::vector<uint64_t>& community = level.community;
    // Neighbour community weights in order of first appearance.
    std::vector<size_t> slot_of(n, SIZE_MAX);
    std::vector<std::pair<uint64_t, double>> weights_to;
    // Sweeps repeat until one of them moves no node.
    for (size_t moves = 1; moves > 0;) {
        moves = 0;
        for (Index u : visit_order) {
            for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) {
                Index v = g.target(s);
                // Self-loops stay out of the weights to neighbouring communities; they count only
                // in the degree.
                if (v == u) continue;
                size_t& at = slot_of[community[v]];
                if (at == SIZE_MAX) {
                    at = weights_to.size();
                    weights_to.emplace_back(community[v], 0.0);
                }
                weights_to[at].second += weights[s];
            }
            uint64_t best = community[u];
            if (slot_of[best] == SIZE_MAX) {  // the own community is looked up, so it is listed
                slot_of[best] = weights_to.size();
                weights_to.emplace_back(best, 0.0);
            }
            const double d = degree[u];
            // u is taken out of its community before gains are weighed, so total[best] no longer
            // includes u's own degree.
            total[best] -= d;
            // remove_cost is the modularity change of taking u out; each candidate's gain adds the
            // change of putting u into c.
            const double remove_cost =
                -weights_to[slot_of[best]].second / m + resolution * (total[best] * d) / two_m_squared;
            double best_gain = 0.0;
            for (const auto& [c, w] : weights_to) {
                double gain = remove_cost + w / m - resolution * (total[c] * d) / two_m_squared;
                // The strict comparison against a start of 0 keeps u in place unless some
                // community gains, and on equal gains keeps the first one in weights_to's order.
                if (gain > best_gain) {
                    best_gain = gain;
                    best = c;
                }
            }
            total[best] += d;
            // Only the listed communities' slots are reset, so the cost per node stays
            // proportional to its degree.
            for (const auto& entry : weights_to) slot_of[entry.first] = SIZE_MAX;
            weights_to.clear();
            if (best != community[u]) {
                community[u] = best;
                level.improved = true;
                ++moves;
            }
        }
    }
    return level;
}

TopologicalGenerations topological_generations(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<uint64_t> in_degree(n, 0);
    for (Index u = 0; u < n; ++u) {
        // Every out entry counts, so parallel edges add to the in-degree and a self-loop keeps its
        // node above zero for good.
        for (Index v : g.out(u)) ++in_degree[v];
    }
    TopologicalGenerations result;
    std::vector<Index> current;
    for (Index u = 0; u < n; ++u) {
        if (in_degree[u] == 0) current.push_back(u);
    }
    size_t placed = 0;
    while (!current.empty()) {
        std::vector<Index> next;
        std::vector<NodeId> generation;
        for (Index u : current) {
            generation.push_back(g.node(u));
            for (Index v : g.out(u)) {
                // A node joins next when its last in-edge is removed, which fixes the order within
                // the next generation.
                if (--in_degree[v] == 0) next.push_back(v);
            }
        }
        placed += current.size();
        result.generations.push_back(std::move(generation));
        current = std::move(next);
    }
    // Nodes on or reachable from a cycle never reach in-degree 0, so fewer than n get placed.
    result.has_cycle = placed < n;
    return result;
}

}  // namespace korvane::algo
