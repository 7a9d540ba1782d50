/*
 * Runs local-moving passes in index order; each community's degree total is updated as soon as a
 * node moves, so later nodes in the same pass see earlier moves.
 */
#include "algo/local_moving.h"

namespace korvane::algo {

bool move_nodes(const ModularityGraph& g, double resolution, const MovingRules& rules,
                std::vector<Index>& community) {
    const size_t n = g.node_count();
    std::vector<double> total(n, 0.0);
    // Community labels must be below n, since they index total.
    for (Index i = 0; i < n; ++i) total[community[i]] += g.degree[i];
    const double two_m = 2.0 * g.total_weight;
    CommunityWeights weights(n);
    bool any_moved = false;
    for (bool moved = true; moved;) {
        moved = false;
        for (Index i = 0; i < n; ++i) {
            const Index own = community[i];
            for (size_t e = g.offsets[i]; e < g.offsets[i + 1]; ++e) {
                const Index j = g.neighbours[e];
                if (j != i || rules.self_loop_ties_to_own) weights.add(community[j], g.weights[e]);
            }
            const double ki = g.degree[i];
            const double own_rest = total[own] - ki;
            const double w_own = weights.get(own);
            Index best = own;
            double best_gain = rules.minimum_gain;
            for (const auto& [c, w] : weights.entries()) {
                if (c == own) continue;
                // Gain of joining c over staying, with i counted out of its own community; e.g.
                // w=3, w_own=1, resolution=1, ki=2, total[c]=4, own_rest=2, two_m=20 gives 2 - 0.2
                // = 1.8.
                double gain = (w - w_own) - resolution * ki * (total[c] - own_rest) / two_m;
                if (gain > best_gain) {
                    best = c;
                    best_gain = gain;
                }
            }
            // Resets only the touched entries, so each node costs its degree rather than n.
            weights.clear();
            if (best == own) continue;
            total[own] -= ki;
            total[best] += ki;
            community[i] = best;
            moved = any_moved = true;
        }
    }
    return any_moved;
}

}  // namespace korvane::algo
