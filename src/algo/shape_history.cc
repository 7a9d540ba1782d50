/*
 * Numbers each graph shape from one process-wide counter and keeps a bounded queue of the change
 * sets between consecutive shapes, so changes_since can return the chain from an older stamp to
 * the current one.
 */
#include "algo/shape_history.h"

#include <atomic>

namespace korvane::algo {

uint64_t ShapeHistory::fresh_stamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void ShapeHistory::advance(const TopologyChanges& changes) {
    const uint64_t from = stamp_;
    stamp_ = fresh_stamp();
    // A single change set larger than the whole budget cannot be kept, so every older stamp
    // becomes unreachable.
    if (changes.size() > kKeptChanges) {
        steps_.clear();
        kept_changes_ = 0;
        return;
    }
    steps_.push_back({from, changes});
    kept_changes_ += changes.size();
    while (kept_changes_ > kKeptChanges) {
        kept_changes_ -= steps_.front().changes.size();
        steps_.pop_front();
    }
}

std::optional<std::vector<const TopologyChanges*>> ShapeHistory::changes_since(
    uint64_t since) const {
    std::vector<const TopologyChanges*> out;
    if (since == stamp_) return out;
    size_t first = steps_.size();
    while (first > 0 && steps_[first - 1].from != since) --first;
    if (first == 0) return std::nullopt;
    for (size_t i = first - 1; i < steps_.size(); ++i) out.push_back(&steps_[i].changes);
    return out;
}

}  // namespace korvane::algo
