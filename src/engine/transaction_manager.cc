/*
 * Tracks open transactions and the commit epoch counter behind one mutex. begin stores each new
 * identifier with the epoch current at that moment as its snapshot. commit and abort first pass
 * check_active and then drop the entry, and commit also takes the next epoch. check_active reads
 * the table without locking, so it is called only from commit and abort, which hold mutex_.
 */
#include "engine/transaction_manager.h"

namespace korvane {

TxId TransactionManager::begin() {
    std::lock_guard lock(mutex_);
    // The identifier and its snapshot are taken under one lock, so a concurrent begin cannot take
    // an identifier without also recording a snapshot for it.
    TxId id{next_tx_++};
    active_.emplace(id.value, current_epoch());
    return id;
}

Status TransactionManager::check_active(TxId tx) const {
    if (active_.contains(tx.value)) return {};
    // Every identifier below the counter was handed out; those not active have finished.
    bool issued = tx.value >= 2 && tx.value < next_tx_.load();
    return fail(Error::transaction({TransactionError::Kind::InvalidState,
                                    issued ? "Transaction is not active" : "Transaction not found"}));
}

Result<EpochId> TransactionManager::commit(TxId tx) {
    std::lock_guard lock(mutex_);
    if (auto ok = check_active(tx); !ok) return std::unexpected(ok.error());
    // The entry goes before the epoch advances, so the committed transaction is never listed
    // beside a later epoch.
    active_.erase(tx.value);
    return advance_epoch();
}

Status TransactionManager::abort(TxId tx) {
    std::lock_guard lock(mutex_);
    if (auto ok = check_active(tx); !ok) return ok;
    active_.erase(tx.value);
    return {};
}

std::optional<EpochId> TransactionManager::start_epoch(TxId tx) const {
    std::lock_guard lock(mutex_);
    auto it = active_.find(tx.value);
    if (it == active_.end()) return std::nullopt;
    return it->second;
}

size_t TransactionManager::active_count() const {
    std::lock_guard lock(mutex_);
    return active_.size();
}

}  // namespace korvane
