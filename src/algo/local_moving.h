// Louvain's local moving phase, shared by the single-level method and every level of the
// multi-level ones: nodes move to the neighbouring community of best modularity gain until a
// pass over them moves none.
#pragma once

#include <utility>
#include <vector>

#include "algo/modularity_graph.h"

namespace korvane::algo {

// Sum of weights per neighbouring community, kept as a compact list of (community, weight) in
// order of first appearance; position_ finds a community's entry, so each add touches one
// scattered word.
class CommunityWeights {
public:
    explicit CommunityWeights(size_t n) : position_(n, kNoIndex) {}
    void add(Index community, double w) {
        Index& at = position_[community];
        if (at == kNoIndex) {
            at = static_cast<Index>(entries_.size());
            entries_.push_back({community, w});
        } else {
            entries_[at].second += w;
        }
    }
    double get(Index community) const {
        Index at = position_[community];
        return at == kNoIndex ? 0.0 : entries_[at].second;
    }
    const std::vector<std::pair<Index, double>>& entries() const { return entries_; }
    void clear() {
        for (const auto& e : entries_) position_[e.first] = kNoIndex;
        entries_.clear();
    }

private:
    std::vector<Index> position_;
    std::vector<std::pair<Index, double>> entries_;
};

struct MovingRules {
    // Whether a node's self-loop counts as a tie to the community it is in (the single-level
    // method's documented rule) or moves with the node (the exact gain, used by the levels).
    bool self_loop_ties_to_own = false;
    // A move must gain more than this, in edge-weight units.
    double minimum_gain = 0.0;
};

// Passes over the nodes in index order until one moves nothing; `community` holds the
// starting partition and receives the result. Returns whether any node moved.
bool move_nodes(const ModularityGraph& g, double resolution, const MovingRules& rules,
                std::vector<Index>& community);

}  // namespace korvane::algo
