/*
 * Finds communities in the directed graph, either by label propagation over edges in both
 * directions or by Louvain modularity optimisation. Both start with every node in its own group,
 * labelled by its index, and end in renumber, which turns the final labels into dense ids. Louvain
 * builds a ModularityGraph from the snapshot and the chosen weights. It then runs one local-moving
 * pass or the multilevel louvain_levels, and reports the modularity of the assignment it returns.
 */
#include "algo/communities.h"

#include "algo/local_moving.h"
#include "algo/louvain_levels.h"

namespace korvane::algo {

namespace {

// Renumbers values densely by first appearance in index order.
NodeValues<uint64_t> renumber(const GraphSnapshot& g, const std::vector<Index>& label,
                              uint64_t* distinct = nullptr) {
    const size_t n = g.node_count();
    // The table is indexed by label, so every label must be below n, as node indices are.
    // UINT64_MAX marks a label not yet numbered; for example, labels [2, 2, 0] become [0, 0, 1].
    std::vector<uint64_t> number(n, UINT64_MAX);
    uint64_t next = 0;
    NodeValues<uint64_t> result(n);
    for (Index i = 0; i < n; ++i) {
        uint64_t& assigned = number[label[i]];
        if (assigned == UINT64_MAX) assigned = next++;
        result[i] = {g.node(i), assigned};
    }
    if (distinct) *distinct = next;
    return result;
}

// Vote counts per label with the list of labels touched, so clearing costs what counting did.
class LabelVotes {
public:
    explicit LabelVotes(size_t n) : votes_(n, 0) {}
    void add(Index label) {
        // Only a label's first vote records it in touched_, so take_winner visits each voted label
        // once.
        if (votes_[label]++ == 0) touched_.push_back(label);
    }
    // The label with most votes, the smallest on ties; kNoIndex without votes. Clears.
    Index take_winner() {
        Index best = kNoIndex;
        uint64_t best_votes = 0;
        for (Index label : touched_) {
            uint64_t v = votes_[label];
            // Every touched label has at least one vote, so the first one beats the initial zero.
            // Later labels must have more votes, or as many votes and a smaller label.
            if (v > best_votes || (v == best_votes && label < best)) {
                best = label;
                best_votes = v;
            }
            // Each count is reset as it is read, leaving the table all zero for the next node
            // without a full clear.
            votes_[label] = 0;
        }
        touched_.clear();
        return best;
    }

private:
    std::vector<uint64_t> votes_;
    std::vector<Index> touched_;
};

}  // namespace

NodeValues<uint64_t> label_propagation(const GraphSource& source, uint64_t max_iterations) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    if (n == 0) return {};
    std::vector<Index> label(n);
    for (Index i = 0; i < n; ++i) label[i] = i;
    // A cap of zero stands for 10 n sweeps, e.g. 50 for five nodes.
    const uint64_t cap = max_iterations == 0 ? 10 * uint64_t{n} : max_iterations;
    LabelVotes votes(n);
    for (uint64_t iteration = 0; iteration < cap; ++iteration) {
        bool changed = false;
        for (Index u = 0; u < n; ++u) {
            // Parallel edges vote once each, and a self-loop votes for the node's own label.
            // Labels change in place, so nodes later in the same sweep already see this sweep's
            // updates.
            for (Index v : g.out(u)) votes.add(label[v]);
            for (Index w : g.in(u)) votes.add(label[w]);
            Index winner = votes.take_winner();
            // A node with no neighbours gets kNoIndex and keeps its label.
            if (winner != kNoIndex && winner != label[u]) {
                label[u] = winner;
                changed = true;
            }
        }
        // A sweep with no change means every node already holds its winning label.
        if (!changed) break;
    }
    return renumber(g, label);
}

LouvainResult louvain(const GraphSource& source, double resolution) {
    return louvain(source, LouvainOptions{.resolution = resolution, .method = LouvainMethod::SingleLevel, .weight = {}});
}

LouvainResult louvain(const GraphSource& source, const LouvainOptions& options) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    LouvainResult result;
    std::vector<Index> community(n);
    for (Index i = 0; i < n; ++i) community[i] = i;
    ModularityGraph graph =
        ModularityGraph::from_snapshot(g, gather_weights(source, g, options.weight));
    // With no positive total weight, modularity is not computed: each node stays in its own
    // community and modularity keeps its default.
    if (graph.total_weight <= 0.0) {
        result.communities = renumber(g, community, &result.num_communities);
        return result;
    }
    if (options.method == LouvainMethod::SingleLevel) {
        // One level, as documented: the node's own self-loop counts towards its community.
        move_nodes(graph, options.resolution, {.self_loop_ties_to_own = true, .minimum_gain = 0.0},
                   community);
    } else {
        community = louvain_levels(graph, options.resolution,
                                   options.method == LouvainMethod::Leiden);
    }
    result.communities = renumber(g, community, &result.num_communities);
    // The modularity is scored with the same resolution that drove the moves.
    result.modularity = graph.modularity(community, options.resolution);
    return result;
}

}  // namespace korvane::algo
