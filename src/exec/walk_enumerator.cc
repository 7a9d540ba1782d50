/*
 * Enumerates, one step per call, the walks that fit a WalkShape from one start node, returning
 * each walk's end node. start clears the walk and opens the root frame; next resumes from the top
 * live frame, takes its next untried step, marks that edge used and descends. When a frame runs
 * out of steps it is popped and its entering edge is released. start must be called before next.
 */
#include "exec/walk_enumerator.h"

namespace korvane::exec {

void WalkEnumerator::start(const ReadView& view, NodeId node) {
    live_ = 0;
    used_.clear();
    // With lower 0 the start node is itself a walk of length zero, and next returns it before any
    // step.
    pending_start_ = shape_->lower == 0 ? std::optional<NodeId>(node) : std::nullopt;
    descend(view, node, EdgeId{0});
}

void WalkEnumerator::descend(const ReadView& view, NodeId node, EdgeId entered) {
    const auto depth = static_cast<int64_t>(live_);  // edges walked to reach `node`
    if (shape_->upper && depth >= *shape_->upper) return;
    if (frames_.size() == live_) frames_.emplace_back();
    Frame& frame = frames_[live_++];
    frame.steps.clear();
    frame.next = 0;
    frame.entered = entered;
    shape_->for_each_step(view, node, [&](EdgeId e, NodeId n) { frame.steps.emplace_back(e, n); });
}

std::optional<NodeId> WalkEnumerator::next(const ReadView& view) {
    if (pending_start_) {
        const NodeId start = *pending_start_;
        pending_start_.reset();
        return start;
    }
    while (live_ > 0) {
        Frame& frame = frames_[live_ - 1];
        if (frame.next == frame.steps.size()) {
            // Step back: the edge into this node is free again.
            if (live_ > 1) used_.erase(frame.entered.value);
            --live_;
            continue;
        }
        const auto [edge, neighbour] = frame.steps[frame.next++];
        if (used_.contains(edge.value)) continue;
        // live_ open frames cover nodes 0..live_-1, so taking this edge makes a walk of live_
        // edges; from the root alone (live_ 1) the first step gives length 1.
        const auto length = static_cast<int64_t>(live_);
        const size_t before = live_;
        used_.insert(edge.value);
        descend(view, neighbour, edge);
        // A walk that may go no further frees its last edge at once.
        if (live_ == before) used_.erase(edge.value);
        // Walks shorter than lower are still extended but not returned.
        if (length >= shape_->lower) return neighbour;
    }
    return std::nullopt;
}

}  // namespace korvane::exec
