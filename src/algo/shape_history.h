// ShapeHistory: a number for each shape a compact graph takes, and the changes of the last few
// steps from one shape to the next, so a result computed for an earlier shape can be brought
// up to date instead of computed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "algo/topology_changes.h"

namespace korvane::algo {

class ShapeHistory {
public:
    // A shape no graph has had before (numbers come from one counter shared by all graphs).
    ShapeHistory() : stamp_(fresh_stamp()) {}

    uint64_t stamp() const { return stamp_; }
    // Moves on to a new shape, reached from the current one by `changes`.
    void advance(const TopologyChanges& changes);
    // The changes from shape `since` to the current one, oldest first; empty when `since` is
    // the current shape, nullopt when they are not all kept.
    std::optional<std::vector<const TopologyChanges*>> changes_since(uint64_t since) const;

    // Steps are forgotten, oldest first, past this many changes in all.
    static constexpr size_t kKeptChanges = 4096;

private:
    struct Step {
        uint64_t from;
        TopologyChanges changes;
    };
    static uint64_t fresh_stamp();

    uint64_t stamp_;
    std::deque<Step> steps_;  // the last one leads to stamp_
    size_t kept_changes_ = 0;
};

}  // namespace korvane::algo
