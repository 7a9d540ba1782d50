/*
 * Finds shortest walks between two nodes with a two-sided breadth-first search. Each Side records,
 * for every node it reaches, its depth and its parent steps. search grows the side with the
 * smaller frontier one level and checks the new frontier against the other side's visits. At the
 * first level with a meeting, it joins the walks from both roots at the meeting nodes. next
 * streams the walks of each input row, which load_next_row supplies, and writes one output row per
 * walk.
 */
#include "exec/shortest_path_operator.h"

namespace korvane::exec {

namespace {

// Depth counts steps from the side's root, which has depth 0 and no parents.
struct Visit {
    int64_t depth = 0;
    // (edge, node one step nearer the side's root); every such step when all walks are wanted.
    std::vector<std::pair<EdgeId, NodeId>> parents;
};
using Visits = boost::unordered_flat_map<uint64_t, Visit>;

Direction reversed(Direction d) {
    if (d == Direction::Outgoing) return Direction::Incoming;
    if (d == Direction::Incoming) return Direction::Outgoing;
    return Direction::Both;
}

// One side of the search: what it reached and its newest frontier.
struct Side {
    Visits visits;
    std::vector<NodeId> frontier;
    int64_t depth = 0;
    WalkShape shape;

    void start(NodeId root) {
        visits.clear();
        // The root gets an empty Visit, and walks_to stops at a node without parents.
        visits[root.value] = Visit{};
        frontier.assign(1, root);
        depth = 0;
    }

    // Grows the frontier one level.
    void grow(const ReadView& view, bool all) {
        std::vector<NodeId> next;
        ++depth;
        for (NodeId node : frontier) {
            shape.for_each_step(view, node, [&](EdgeId edge, NodeId neighbour) {
                // try_emplace keeps the first, smallest depth recorded for a node, because levels
                // are grown in order.
                auto [it, fresh] = visits.try_emplace(neighbour.value, Visit{depth, {}});
                if (fresh) next.push_back(neighbour);
                // A step is a parent only when the neighbour was first reached at this level.
                // Later steps are kept only when all walks are wanted. For example, a node reached
                // from two frontier nodes at depth 2 keeps both steps with all, and only the first
                // one without it.
                if (it->second.depth == depth && (fresh || all)) {
                    it->second.parents.emplace_back(edge, node);
                }
            });
        }
        frontier = std::move(next);
    }
};

// Every walk (or the first) from a side's root to `node`, root first.
void walks_to(const Visits& visits, NodeId node, bool all,
              std::vector<ShortestPathOperator::Walk>& out) {
    // Rebuilds walks recursively through the parent lists, from the node back to the root, then
    // appends the node.
    const Visit& visit = visits.at(node.value);
    if (visit.parents.empty()) {
        out.push_back({{node}, {}});
        return;
    }
    for (const auto& [edge, parent] : visit.parents) {
        std::vector<ShortestPathOperator::Walk> before;
        walks_to(visits, parent, all, before);
        for (auto& walk : before) {
            walk.nodes.push_back(node);
            walk.edges.push_back(edge);
            out.push_back(std::move(walk));
            // Without all, the first complete walk is enough, so the search stops here.
            if (!all) return;
        }
    }
}

}  // namespace

Status ShortestPathOperator::search(NodeId source, NodeId target) {
    walks_.clear();
    walk_index_ = 0;
    // A node to itself is answered without searching, with the single walk of length 0.
    if (source == target) {
        if (shape_.lower > 0) {
            return fail(Error::invalid_value(
                "A shortest path from a node to itself needs a minimum length of 0 (*0..); "
                "to skip such rows, require different ends (WHERE a <> b)"));
        }
        walks_.push_back({{source}, {}});
        return {};
    }
    // never_matches yields no walk at all.
    if (shape_.never_matches) return {};
    Side forward{{}, {}, 0, shape_};
    Side backward{{}, {}, 0, shape_};
    // The backward side walks from the target, so its steps follow the direction reversed.
    backward.shape.matcher.direction = reversed(shape_.matcher.direction);
    forward.start(source);
    backward.start(target);
    while (!forward.frontier.empty() && !backward.frontier.empty()) {
        // Growing once more adds one step to the shortest possible join. For example, with upper 3
        // and depths 1 and 2, 1 + 2 + 1 = 4 > 3, so no walk fits.
        if (shape_.upper && forward.depth + backward.depth + 1 > *shape_.upper) return {};
        // Growing the smaller frontier keeps the number of expanded nodes down.
        const bool grow_forward = forward.frontier.size() <= backward.frontier.size();
        Side& grower = grow_forward ? forward : backward;
        Side& other = grow_forward ? backward : forward;
        grower.grow(context_.view, all_);
        // Meeting nodes at the smallest total depth.
        std::optional<int64_t> best;
        std::vector<NodeId> meetings;
        // Only the newly grown frontier can hold new meetings, because earlier levels met nothing.
        for (NodeId node : grower.frontier) {
            auto it = other.visits.find(node.value);
            if (it == other.visits.end()) continue;
            const int64_t total = grower.depth + it->second.depth;
            if (!best || total < *best) {
                best = total;
                meetings.clear();
            }
            if (total == *best) meetings.push_back(node);
        }
        // No meeting yet means another level is needed.
        if (!best) continue;
        for (NodeId meeting : meetings) {
            std::vector<Walk> heads;
            std::vector<Walk> tails;
            walks_to(forward.visits, meeting, all_, heads);
            walks_to(backward.visits, meeting, all_, tails);
            for (const auto& head : heads) {
                for (const auto& tail : tails) {
                    Walk walk = head;
                    // A tail runs from the target to the meeting. It is appended backwards,
                    // skipping its last node, which is the meeting node already ending head. For
                    // example, head [s, m] and tail nodes [t, x, m] with edges [e0, e1] give s, m,
                    // e1, x, e0, t.
                    for (size_t i = tail.edges.size(); i-- > 0;) {
                        walk.edges.push_back(tail.edges[i]);
                        walk.nodes.push_back(tail.nodes[i]);
                    }
                    walks_.push_back(std::move(walk));
                    if (!all_) return {};
                }
            }
        }
        // The first level with a meeting holds every shortest walk, so the search ends there.
        return {};
    }
    // One frontier ran dry with no meeting, so the ends are not connected and walks_ stays empty.
    return {};
}

// Column checks run once per input chunk through advance's callback. Rows with a null end are
// skipped. The loop stops at the first row that has walks.
Result<bool> ShortestPathOperator::load_next_row() {
    auto check = [&](const DataChunk& chunk) -> Status {
        if (auto ok = InputRowCursor::expect_node_column(chunk, source_column_); !ok) return ok;
        return InputRowCursor::expect_node_column(chunk, target_column_);
    };
    while (true) {
        auto more = rows_.advance(check);
        if (!more || !*more) {
            // exhausted_ is set only on a clean end, not on an error.
            exhausted_ = more.has_value();
            return more;
        }
        const size_t row = rows_.row();
        const ValueVector& source = rows_.chunk().column(source_column_);
        const ValueVector& target = rows_.chunk().column(target_column_);
        if (source.is_null(row) || target.is_null(row)) continue;
        if (auto ok = search(NodeId{source.raw(row)}, NodeId{target.raw(row)}); !ok) {
            return fail(ok.error());
        }
        if (!walks_.empty()) return true;
    }
}

Result<bool> ShortestPathOperator::next(DataChunk& chunk) {
    if (exhausted_) return false;
    chunk.reset(output_types_);
    // The appended columns are the end node, always, plus the optional edge list and path.
    // Everything before them is copied from the input row.
    const size_t extra = 1 + (emit_edges_ ? 1 : 0) + (emit_path_ ? 1 : 0);
    const size_t input_columns = output_types_.size() - extra;
    size_t produced = 0;
    while (produced < kChunkCapacity) {
        if (walk_index_ >= walks_.size()) {
            auto more = load_next_row();
            if (!more) return fail(more.error());
            if (!*more) break;
        }
        const Walk& walk = walks_[walk_index_++];
        // rows_ still points at the row these walks came from, because load_next_row advances only
        // when walks_ is used up.
        const size_t row = rows_.row();
        for (size_t c = 0; c < input_columns; ++c) {
            chunk.column(c).push_from(rows_.chunk().column(c), row);
        }
        size_t c = input_columns;
        if (emit_edges_) chunk.column(c++).push_value(walk_edge_list(walk.edges));
        if (emit_path_) chunk.column(c++).push_value(walk_path_value(walk.nodes, walk.edges));
        // The end node always fills the last column, because the optional columns are pushed
        // before it.
        chunk.column(c).push_raw(walk.nodes.back().value);
        ++produced;
    }
    chunk.set_count(produced);
    return produced > 0;
}

void ShortestPathOperator::reset() {
    input_->reset();
    rows_.clear();
    exhausted_ = false;
    walks_.clear();
    walk_index_ = 0;
}

}  // namespace korvane::exec
