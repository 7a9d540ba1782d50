// WalkEnumerator: the walks of a WalkShape from one start node, depth first and resumable,
// no edge twice in one walk. It yields only each walk's end node, so it keeps no per-walk
// list: memory is the longest walk times the largest degree, reused from walk to walk.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "exec/var_expand_operator.h"

namespace korvane::exec {

class WalkEnumerator {
public:
    explicit WalkEnumerator(const WalkShape& shape) : shape_(&shape) {}

    void start(const ReadView& view, NodeId node);
    // The end node of the next walk whose length is within the shape's bounds; nullopt once
    // every walk from the start has been yielded.
    std::optional<NodeId> next(const ReadView& view);

private:
    struct Frame {
        std::vector<std::pair<EdgeId, NodeId>> steps;  // out of the walk's node at this depth
        size_t next = 0;
        EdgeId entered{0};  // the edge the walk took into this node (unused at depth 0)
    };

    // Opens the frame of depth `live_` at `node`, unless the walk is as long as allowed.
    void descend(const ReadView& view, NodeId node, EdgeId entered);

    const WalkShape* shape_;
    std::vector<Frame> frames_;  // the first live_ are the current walk; the rest keep memory
    size_t live_ = 0;
    boost::unordered_flat_set<uint64_t> used_;
    std::optional<NodeId> pending_start_;  // the zero-length walk, still to yield
};

}  // namespace korvane::exec
