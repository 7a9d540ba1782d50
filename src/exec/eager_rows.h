// EagerRows: the whole output of an input operator, drained before an updating operator
// changes anything, so that the clauses before an update finish reading before it writes
// (a MATCH never sees the changes of the SET that follows it), then handed on in order.
#pragma once

#include <utility>
#include <vector>

#include "common/error.h"
#include "exec/chunk_memory.h"
#include "exec/data_chunk.h"
#include "exec/physical_operator.h"

namespace korvane::exec {

class EagerRows {
public:
    Status fill(PhysicalOperator& input) {
        chunks_.clear();
        next_ = 0;
        while (true) {
            DataChunk chunk;
            auto more = input.next(chunk);
            if (!more) return fail(more.error());
            if (!*more) break;
            if (chunk.row_count() == 0) continue;
            if (auto ok = reserve_chunk_memory(chunk); !ok) return ok;
            chunks_.push_back(std::move(chunk));
        }
        filled_ = true;
        return {};
    }
    bool filled() const { return filled_; }
    std::vector<DataChunk>& chunks() { return chunks_; }
    // Moves the next drained chunk into `out`; false when none is left.
    bool next(DataChunk& out) {
        if (next_ >= chunks_.size()) return false;
        out = std::move(chunks_[next_++]);
        return true;
    }
    void clear() {
        chunks_.clear();
        next_ = 0;
        filled_ = false;
    }

private:
    std::vector<DataChunk> chunks_;
    size_t next_ = 0;
    bool filled_ = false;
};

}  // namespace korvane::exec
