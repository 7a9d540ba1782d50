// TransactionManager: transaction identifiers, their snapshots, and the commit epoch counter.
//
// Identifiers start at 2 (1 names work outside any transaction) and are never reused. Epochs
// count commits: every commit unit (a direct mutation, an autocommit statement, a transaction)
// takes the next one, and a transaction's snapshot is the epoch current when it began.
// Conflicts are not tracked here: the committer checks the store's per-entity change epochs
// against its snapshot. Finished transactions are forgotten at once, so memory follows the
// number of open transactions, not the number ever begun.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include "common/error.h"
#include "common/ids.h"

namespace korvane {

class TransactionManager {
public:
    TxId begin();
    // Marks an active transaction committed and returns its commit epoch.
    Result<EpochId> commit(TxId tx);
    Status abort(TxId tx);
    // The snapshot of an active transaction.
    std::optional<EpochId> start_epoch(TxId tx) const;
    // Takes the epoch of a commit unit that is not a transaction.
    EpochId advance_epoch() { return EpochId{++current_epoch_}; }
    EpochId current_epoch() const { return EpochId{current_epoch_.load()}; }
    // The most recently issued identifier (1 when none was).
    TxId last_tx() const { return TxId{next_tx_.load() - 1}; }
    size_t active_count() const;

private:
    Status check_active(TxId tx) const;

    std::atomic<uint64_t> next_tx_{2};
    std::atomic<uint64_t> current_epoch_{0};
    mutable std::mutex mutex_;
    boost::unordered_flat_map<uint64_t, EpochId> active_;  // tx id -> snapshot
};

}  // namespace korvane
