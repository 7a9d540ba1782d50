// InputRowCursor: the live rows of an operator's output, one at a time, pulling the next
// chunk when the current one is used up. Operators that work per input row (expands, path
// searches) read their input through it.
#pragma once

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
