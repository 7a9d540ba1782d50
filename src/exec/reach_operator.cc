/*
 * next drains reached_ into the output and only asks for more when it is empty: it calls grow
 * while searching_ holds, and load_next_row otherwise. start chooses the search for a row's start
 * node and resets the per-row state (found_, reported_, frontiers, depth_). grow advances that
 * search by one frontier node or one batch of walks and appends newly reached nodes to reached_.
 * The input row's columns are repeated beside each reached node, and reached_index_ carries a
 * partly emitted batch over into the next call.
 */
#include "exec/reach_operator.h"

#include "exec/walk_region.h"

namespace korvane::exec {

namespace {

// Walks tried per step of an enumerating search, so EXISTS can stop it early.
constexpr int kWalksPerStep = 1024;

}  // namespace

void ReachOperator::start(NodeId node) {
    start_ = node;
    // A minimum length of 0 lets the empty walk reach the start, so it is reported before any step
    // is taken.
    start_reached_ = shape_.lower == 0;
    reached_.clear();
    reached_index_ = 0;
    found_.clear();
    reported_.clear();
    frontier_.assign(1, node);
    next_frontier_.clear();
    frontier_index_ = 0;
    depth_ = 0;
    searching_ = true;
    if (shape_.lower <= 1) {
        search_ = Search::ByDistance;
        if (start_reached_) reached_.push_back(node);
        // The start is placed in found_ at depth 0 with branch 0 even when lower is 1. This keeps
        // it from being added as an ordinary neighbour, so it can only be reported through the
        // cycle check.
        found_.emplace(node.value, Mark{0, 0});
    } else if (walks_cannot_repeat_edges(context_.view, shape_, node)) {
        search_ = Search::ByLevel;
    } else {
        search_ = Search::ByWalk;
        walks_.start(context_.view, node);
    }
}

void ReachOperator::report(NodeId node) {
    // Level and walk searches remove repeats through reported_. The distance search removes them
    // through found_ instead.
    if (reported_.insert(node.value).second) reached_.push_back(node);
}

bool ReachOperator::grow() {
    switch (search_) {
        case Search::ByDistance: return grow_by_distance();
        case Search::ByLevel: return grow_by_level();
        case Search::ByWalk: return grow_by_walk();
    }
    return false;
}

bool ReachOperator::closes_cycle(NodeId node, const Mark& from, EdgeId edge,
                                 NodeId neighbour) const {
    // Two shortest walks that leave the start by different edges share no edge, so joined
    // by one more edge they close a cycle through the start that repeats none.
    if (neighbour == start_) {
        // Back into the start: a self-loop, or any edge but the one the walk left it by.
        return node == start_ || edge.value != from.branch;
    }
    // The start's own Mark carries branch 0, so a step out of the start takes the edge it uses as
    // its branch.
    const uint64_t step_branch = node == start_ ? edge.value : from.branch;
    const Mark& to = found_.at(neighbour.value);
    // Example, undirected: edge 1 joins S and a, edge 2 joins S and b, edge 3 joins a and b. Then
    // a has depth 1 and branch 1, and b has depth 1 and branch 2. The step from a to b over edge 3
    // has different branches and length 1+1+1=3, which closes S-a-b-S when upper is at least 3.
    return to.branch != step_branch && within_upper(from.depth + to.depth + 1);
}

bool ReachOperator::grow_by_distance() {
    // When the current frontier is used up, the next one is swapped in and depth_ grows by one.
    // Each call then expands a single node.
    if (frontier_index_ == frontier_.size()) {
        std::swap(frontier_, next_frontier_);
        next_frontier_.clear();
        frontier_index_ = 0;
        ++depth_;
    }
    // With upper 2 the start is expanded (1 ≤ 2), then the nodes at depth 1 (2 ≤ 2). At depth 2,
    // within_upper(3) fails and the search ends.
    if (frontier_.empty() || !within_upper(depth_ + 1)) {
        searching_ = false;
        return false;
    }
    const bool undirected = shape_.matcher.direction == Direction::Both;
    const NodeId node = frontier_[frontier_index_++];
    const Mark mark = found_.at(node.value);
    shape_.for_each_step(context_.view, node, [&](EdgeId edge, NodeId neighbour) {
        const uint64_t branch = node == start_ ? edge.value : mark.branch;
        // try_emplace succeeds only the first time a node is met, and because the search is
        // breadth first, that first Mark records the node's distance.
        if (found_.try_emplace(neighbour.value, Mark{depth_ + 1, branch}).second) {
            reached_.push_back(neighbour);
            next_frontier_.push_back(neighbour);
            return;
        }
        // Once the start has been reported, later closing edges are ignored, so it is emitted at
        // most once.
        if (start_reached_) return;
        // The walk to `node` is a shortest one, so directed it never entered the start and
        // closing it here uses no edge twice.
        const bool closes = undirected ? closes_cycle(node, mark, edge, neighbour) : neighbour == start_;
        if (closes) {
            start_reached_ = true;
            reached_.push_back(start_);
        }
    });
    return true;
}

bool ReachOperator::grow_by_level() {
    // next_level_set_ removes repeats within one level only. A node may sit in several levels, and
    // report still emits it once.
    if (frontier_index_ == frontier_.size()) {
        // The next level is complete: its nodes are the ends of walks one longer.
        std::swap(frontier_, next_frontier_);
        next_frontier_.clear();
        next_level_set_.clear();
        frontier_index_ = 0;
        ++depth_;
        if (depth_ >= shape_.lower) {
            for (NodeId node : frontier_) report(node);
        }
        // reached_ is empty whenever grow is called, so a non-empty reached_ here means this level
        // reported new nodes. Returning lets next emit them before the search expands further.
        if (!reached_.empty()) return true;
    }
    if (frontier_.empty() || !within_upper(depth_ + 1)) {
        searching_ = false;
        return false;
    }
    const NodeId node = frontier_[frontier_index_++];
    shape_.for_each_step(context_.view, node, [&](EdgeId, NodeId neighbour) {
        if (next_level_set_.insert(neighbour.value).second) next_frontier_.push_back(neighbour);
    });
    return true;
}

bool ReachOperator::grow_by_walk() {
    // Each call tries a bounded number of walks, so a consumer that needs only one row never waits
    // for the whole enumeration.
    for (int tried = 0; tried < kWalksPerStep; ++tried) {
        auto end = walks_.next(context_.view);
        if (!end) {
            searching_ = false;
            return false;
        }
        report(*end);
    }
    return true;
}

Result<bool> ReachOperator::load_next_row() {
    auto more = rows_.advance_to_node(source_column_);
    if (!more || !*more) {
        // exhausted_ is set only at a clean end of input. On an error it stays false and the error
        // is returned.
        exhausted_ = more.has_value();
        return more;
    }
    start(rows_.node(source_column_));
    return true;
}

Result<bool> ReachOperator::next(DataChunk& chunk) {
    if (exhausted_) return false;
    chunk.reset(output_types_);
    // Every output column but the last repeats the input row. The last holds the reached node.
    const size_t input_columns = output_types_.size() - 1;
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        if (reached_index_ == reached_.size()) {
            reached_.clear();
            reached_index_ = 0;
            if (searching_) {
                // The return value of grow is not needed, because grow clears searching_ itself
                // when the search ends.
                grow();
                continue;
            }
            auto more = load_next_row();
            if (!more) return fail(more.error());
            if (!*more) break;
            continue;
        }
        const size_t row = rows_.row();
        // take is limited by the room left in the chunk. Example: 5 nodes are pending and 2 slots
        // are free, so 2 are written now and reached_index_ keeps the other 3 for the next call.
        const size_t take = std::min(reached_.size() - reached_index_, kChunkCapacity - produced);
        for (size_t c = 0; c < input_columns; ++c) {
            const ValueVector& from = rows_.chunk().column(c);
            ValueVector& to = chunk.column(c);
            for (size_t k = 0; k < take; ++k) to.push_from(from, row);
        }
        ValueVector& nodes = chunk.column(input_columns);
        for (size_t k = 0; k < take; ++k) nodes.push_raw(reached_[reached_index_ + k].value);
        reached_index_ += take;
        produced += take;
    }
    chunk.set_count(produced);
    // A call that filled some rows before the input ended returns true. The following call then
    // sees exhausted_ and returns false.
    return produced > 0;
}

// found_, reported_ and the frontiers are left as they are, because start rebuilds them for the
// next row. Clearing searching_ makes next load a new row first.
void ReachOperator::reset() {
    input_->reset();
    rows_.clear();
    exhausted_ = false;
    searching_ = false;
    reached_.clear();
    reached_index_ = 0;
}

}  // namespace korvane::exec
