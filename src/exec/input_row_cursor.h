// InputRowCursor: the live rows of an operator's output, one at a time, pulling the next
// chunk when the current one is used up. Operators that work per input row (expands, path
// searches) read their input through it.
#pragma once

#include <string>

#include "exec/data_chunk.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class InputRowCursor {
public:
    explicit InputRowCursor(PhysicalOperator& input) : input_(&input) {}

    // Moves to the next live row; false once the input is exhausted. `check_chunk(chunk)`
    // returns a Status and vets each new non-empty chunk before its first row is used.
    template <typename CheckChunk>
    Result<bool> advance(CheckChunk&& check_chunk) {
        while (true) {
            if (in_chunk_ && index_ + 1 < chunk_.row_count()) {
                ++index_;
                return true;
            }
            auto more = input_->next(chunk_);
            if (!more) return more;
            in_chunk_ = *more && chunk_.row_count() > 0;
            index_ = 0;
            if (!*more) return false;
            if (!in_chunk_) continue;
            if (auto ok = check_chunk(chunk_); !ok) return fail(ok.error());
            return true;
        }
    }

    // Moves to the next live row whose `column` holds a node rather than null; false once the
    // input is exhausted. Every chunk must carry node ids in `column`.
    Result<bool> advance_to_node(size_t column) {
        auto check = [column](const DataChunk& chunk) { return expect_node_column(chunk, column); };
        while (true) {
            auto more = advance(check);
            if (!more || !*more) return more;
            if (!chunk_.column(column).is_null(row())) return true;
        }
    }

    // The node in `column` of the current row.
    NodeId node(size_t column) const { return NodeId{chunk_.column(column).raw(row())}; }

    static Status expect_node_column(const DataChunk& chunk, size_t column) {
        if (column >= chunk.column_count()) {
            return fail(column_not_found("Column " + std::to_string(column) + " not found"));
        }
        if (chunk.column(column).kind() != VectorKind::NodeId) {
            return fail(execution_error("Expected node ID in column " + std::to_string(column)));
        }
        return {};
    }

    const DataChunk& chunk() const { return chunk_; }
    // Physical position of the current row in chunk().
    size_t row() const { return chunk_.row(index_); }
    // Forgets the current chunk (the input itself is reset by its owner).
    void clear() {
        chunk_.clear();
        in_chunk_ = false;
        index_ = 0;
    }

private:
    PhysicalOperator* input_;
    DataChunk chunk_;
    bool in_chunk_ = false;
    size_t index_ = 0;  // live row of chunk_
};

}  // namespace korvane::exec
