// Database::commit_bulk: one commit unit installed by the caller's own loop instead of record
// by record, for imports of millions of entities.
#include "engine/database.h"

namespace korvane {

Status Database::commit_bulk(const BulkPlan& plan, const BulkApply& apply) {
    if (auto ok = check_open(); !ok) return ok;
    std::unique_lock lock(mutex_);
    if (auto ok = check_open(); !ok) return ok;
    std::vector<wal::WalRecord> records;
    if (auto planned = plan(store_, log_ != nullptr, records); !planned) return planned;
    if (log_ && !records.empty()) {
        if (auto logged = log_->append_unit(records, kAutoCommitTx, /*sync=*/true); !logged) {
            return logged;
        }
    }
    records = {};  // the log has them; free the memory before the store grows
    uint64_t epoch = tx_manager_.advance_epoch().value;
    for (uint32_t label : apply(store_, epoch)) label_usage_.note_label(label);
    store_.publish_epoch(epoch);
    if (store_.retains_history()) update_history_retention();
    return {};
}

}  // namespace korvane
