#include "exec/distinct_operator.h"

#include "common/query_memory.h"
#include "exec/key_encoder.h"

namespace korvane::exec {

Result<bool> DistinctOperator::next(DataChunk& chunk) {
    std::string key;
    std::vector<uint16_t> kept;
    while (true) {
        auto more = input_->next(chunk);
        if (!more || !*more) return more;
        kept.clear();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const size_t row = chunk.row(i);
            key.clear();
            for (size_t c = 0; c < chunk.column_count(); ++c) {
                append_key(key, chunk.column(c), row);
            }
            if (!seen_.insert(key).second) continue;
            if (auto ok = reserve_query_memory(key.size() + sizeof(std::string)); !ok) {
                return fail(ok.error());
            }
            kept.push_back(static_cast<uint16_t>(row));
        }
        if (kept.empty()) continue;
        chunk.set_selection(std::move(kept));
        return true;
    }
}

}  // namespace korvane::exec
