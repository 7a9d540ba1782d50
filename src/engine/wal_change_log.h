// WalChangeLog: the database's change log over the write-ahead log of its directory.
#pragma once

#include <memory>

#include "engine/database.h"
#include "wal/wal_manager.h"

namespace korvane {

class WalChangeLog final : public ChangeLog {
public:
    explicit WalChangeLog(std::unique_ptr<wal::WalManager> manager)
        : manager_(std::move(manager)) {}

    Status append_unit(std::span<const wal::WalRecord> records, TxId tx, bool sync) override {
        return manager_->append_unit(records, tx, sync ? wal::SyncMode::Force : wal::SyncMode::Batch);
    }
    Status close(TxId last_tx, EpochId epoch) override { return manager_->close(last_tx, epoch); }

private:
    std::unique_ptr<wal::WalManager> manager_;
};

}  // namespace korvane
