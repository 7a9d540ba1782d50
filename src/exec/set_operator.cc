#include "exec/set_operator.h"

namespace korvane::exec {

Result<bool> SetOperator::next(DataChunk& chunk) {
    if (!rows_.filled()) {
        if (auto ok = rows_.fill(*input_); !ok) return fail(ok.error());
        for (const DataChunk& rows : rows_.chunks()) {
            if (auto ok = apply_set_items(context_, evaluator_, items_, rows); !ok) {
                return fail(ok.error());
            }
        }
    }
    return rows_.next(chunk);
}

}  // namespace korvane::exec
