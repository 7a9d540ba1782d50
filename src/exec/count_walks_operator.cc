/*
 * Counts the walks from each input row's source node and sums them into one Int64 row, checking
 * every addition and multiplication for overflow. count_from counts level by level when
 * walks_cannot_repeat_edges holds for the start, and otherwise enumerates each walk with the
 * WalkEnumerator. The level method keeps level_ (node to walks ending there) and builds
 * next_level_ from it at each length, then swaps the two. Both maps and the enumerator are reused
 * across starts.
 */
#include "exec/count_walks_operator.h"

#include "exec/walk_region.h"

namespace korvane::exec {

namespace {

Error too_many_walks() {
    return Error::invalid_value("Integer overflow: too many walks to count");
}

}  // namespace

int64_t CountWalksOperator::step_count(NodeId node) const {
    const ReadView& view = context_.view;
    const EdgeMatcher& matcher = shape_.matcher;
    // The degree equals the step count only when all of these hold: any type, one direction, no
    // property tests, and a shape that can match. Otherwise each step is counted through the
    // shape.
    if (matcher.any_type && matcher.direction != Direction::Both && shape_.properties.empty() &&
        !shape_.never_matches) {
        return static_cast<int64_t>(view.degree(node, matcher.direction));
    }
    int64_t steps = 0;
    shape_.for_each_step(view, node, [&steps](EdgeId, NodeId) { ++steps; });
    return steps;
}

Result<int64_t> CountWalksOperator::count_by_level(NodeId start) {
    const ReadView& view = context_.view;
    // A zero lower bound counts the empty walk at `start`.
    int64_t total = shape_.lower == 0 ? 1 : 0;
    level_.clear();
    level_.emplace(start.value, 1);
    for (int64_t length = 1; !level_.empty() && (!shape_.upper || length <= *shape_.upper);
         ++length) {
        const bool counted = length >= shape_.lower;
        // Example: lower 1, upper 2, and a start with 3 steps each reaching a node with 2 steps.
        // Length 1 adds 3 and fills next_level_ with three nodes of 1 walk each; length 2 adds 1*2
        // three times, for a total of 9.
        if (shape_.upper && length == *shape_.upper) {
            // The last level is only counted: walks ending at a node times its steps.
            if (!counted) break;
            for (const auto& [node, walks] : level_) {
                int64_t added = 0;
                if (__builtin_mul_overflow(walks, step_count(NodeId{node}), &added) ||
                    __builtin_add_overflow(total, added, &total)) {
                    return fail(too_many_walks());
                }
            }
            break;
        }
        next_level_.clear();
        for (const auto& [node, walks] : level_) {
            bool overflow = false;
            shape_.for_each_step(view, NodeId{node}, [&](EdgeId, NodeId next) {
                // operator[] starts a newly reached node at zero walks.
                int64_t& ending = next_level_[next.value];
                overflow |= __builtin_add_overflow(ending, walks, &ending);
                // Each step extends every walk that ends at `node`, so a counted level adds
                // `walks` once per step.
                if (counted) overflow |= __builtin_add_overflow(total, walks, &total);
            });
            if (overflow) return fail(too_many_walks());
        }
        std::swap(level_, next_level_);
    }
    return total;
}

Result<int64_t> CountWalksOperator::count_by_enumeration(NodeId start) {
    const ReadView& view = context_.view;
    int64_t total = 0;
    walks_.start(view, start);
    while (walks_.next(view)) ++total;
    return total;
}

Result<int64_t> CountWalksOperator::count_from(NodeId start) {
    if (walks_cannot_repeat_edges(context_.view, shape_, start)) return count_by_level(start);
    return count_by_enumeration(start);
}

Result<bool> CountWalksOperator::next(DataChunk& chunk) {
    if (done_) return false;
    int64_t total = 0;
    while (true) {
        auto more = rows_.advance_to_node(source_column_);
        if (!more) return fail(more.error());
        if (!*more) break;
        auto walks = count_from(rows_.node(source_column_));
        if (!walks) return fail(walks.error());
        // The per-start counts are summed with the same overflow check.
        if (__builtin_add_overflow(total, *walks, &total)) return fail(too_many_walks());
    }
    done_ = true;
    chunk.reset({LogicalType::Kind::Int64}, 1);
    chunk.column(0).push_raw(static_cast<uint64_t>(total));
    chunk.set_count(1);
    return true;
}

void CountWalksOperator::reset() {
    // The cursor is cleared together with its input so that a rerun starts from the input's first
    // row.
    input_->reset();
    rows_.clear();
    done_ = false;
}

}  // namespace korvane::exec
