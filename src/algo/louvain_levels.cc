// Multi-level Louvain and Leiden: local moving, optional refinement, aggregation into
// super-nodes, repeated until a level changes nothing.

#include "algo/louvain_levels.h"

#include "algo/local_moving.h"

namespace korvane::algo {

namespace {

// A move must gain more than this (in edge-weight units) so that rounding cannot make nodes
// circle between communities forever.
constexpr double kMinimumGain = 1e-10;
// Whole runs repeat from the last partition while modularity still rises by this much, at most
// kMaximumRounds times.
constexpr double kMinimumQualityGain = 1e-7;
constexpr int kMaximumRounds = 10;
constexpr MovingRules kLevelRules{.self_loop_ties_to_own = false, .minimum_gain = kMinimumGain};

// Leiden refinement: inside each community, singletons merge greedily into well-connected
// sub-communities, so every refined community is connected. Returns the refined labels.
std::vector<Index> refine(const ModularityGraph& g, double resolution,
                          const std::vector<Index>& community) {
    const size_t n = g.node_count();
    const double scale = resolution / (2.0 * g.total_weight);
    std::vector<double> community_total(n, 0.0);
    for (Index i = 0; i < n; ++i) community_total[community[i]] += g.degree[i];
    std::vector<Index> refined(n);
    std::vector<double> refined_total(g.degree);
    std::vector<double> outside(n, 0.0);  // weight from a refined community to the rest of its community
    std::vector<char> singleton(n, 1);
    for (Index i = 0; i < n; ++i) {
        refined[i] = i;
        for (size_t e = g.offsets[i]; e < g.offsets[i + 1]; ++e) {
            Index j = g.neighbours[e];
            if (j != i && community[j] == community[i]) outside[i] += g.weights[e];
        }
    }
    auto well_connected = [&](Index r, Index c) {
        return outside[r] >= scale * refined_total[r] * (community_total[c] - refined_total[r]);
    };
    CommunityWeights weights(n);
    for (Index i = 0; i < n; ++i) {
        const Index c = community[i];
        if (!singleton[refined[i]] || refined[i] != i || !well_connected(i, c)) continue;
        for (size_t e = g.offsets[i]; e < g.offsets[i + 1]; ++e) {
            Index j = g.neighbours[e];
            if (j != i && community[j] == c) weights.add(refined[j], g.weights[e]);
        }
        const double ki = g.degree[i];
        Index best = i;
        double best_gain = kMinimumGain;
        for (const auto& [r, w] : weights.entries()) {
            if (!well_connected(r, c)) continue;
            double gain = w - scale * ki * refined_total[r];
            if (gain > best_gain) {
                best = r;
                best_gain = gain;
            }
        }
        if (best != i) {
            outside[best] += outside[i] - 2.0 * weights.get(best);
            refined_total[best] += ki;
            refined[i] = best;
            singleton[best] = 0;
            singleton[i] = 0;
        }
        weights.clear();
    }
    return refined;
}

}  // namespace

namespace {

// One run of the levels from an initial partition of graph's nodes.
std::vector<Index> run_levels(const ModularityGraph& graph, double resolution, bool leiden,
                              std::vector<Index> community) {
    const size_t n = graph.node_count();
    std::vector<Index> level_of(n);  // original node -> node of the current level
    for (Index i = 0; i < n; ++i) level_of[i] = i;
    ModularityGraph level = graph;
    while (level.total_weight > 0.0) {
        move_nodes(level, resolution, kLevelRules, community);
        std::vector<Index> groups = leiden ? refine(level, resolution, community) : community;
        size_t group_count = renumber_dense(groups);
        if (group_count == level.node_count()) break;  // aggregation would not shrink the graph
        std::vector<Index> next_community(group_count);
        for (Index i = 0; i < level.node_count(); ++i) next_community[groups[i]] = community[i];
        renumber_dense(next_community);  // communities index arrays of the smaller level
        for (Index& node : level_of) node = groups[node];
        level = level.aggregate(groups, group_count);
        community = std::move(next_community);
    }
    std::vector<Index> result(n);
    for (Index i = 0; i < n; ++i) result[i] = community[level_of[i]];
    renumber_dense(result);
    return result;
}

}  // namespace

std::vector<Index> louvain_levels(const ModularityGraph& graph, double resolution, bool leiden) {
    std::vector<Index> singletons(graph.node_count());
    for (Index i = 0; i < singletons.size(); ++i) singletons[i] = i;
    std::vector<Index> best = run_levels(graph, resolution, leiden, std::move(singletons));
    double best_quality = graph.modularity(best, resolution);
    // Runs again from the partition found, as long as that still gains.
    for (int round = 1; round < kMaximumRounds; ++round) {
        std::vector<Index> next = run_levels(graph, resolution, leiden, best);
        double quality = graph.modularity(next, resolution);
        if (!(quality > best_quality + kMinimumQualityGain)) break;
        best = std::move(next);
        best_quality = quality;
    }
    return best;
}

}  // namespace korvane::algo
