// WalChangeLog: the database's change log over the write-ahead log of its directory.
#pragma once

#include <functional>
#include <memory>

#include "engine/database.h"
#include "wal/wal_manager.h"

namespace korvane {

class WalChangeLog final : public ChangeLog {
public:
    // `appended` runs after each unit is in the log (under the database's exclusive lock).
    WalChangeLog(std::unique_ptr<wal::WalManager> manager, std::function<void()> appended)
        : manager_(std::move(manager)), appended_(std::move(appended)) {}

    Status append_unit(std::span<const wal::WalRecord> records, TxId tx, bool sync) override {
        auto st = manager_->append_unit(records, tx,
                                        sync ? wal::SyncMode::Force : wal::SyncMode::Batch);
        if (st && appended_) appended_();
        return st;
    }
    Status close(TxId last_tx, EpochId epoch) override { return manager_->close(last_tx, epoch); }
    Result<uint64_t> start_new_file() override { return manager_->start_new_file(); }
    uint64_t bytes_since_new_file() const override { return manager_->bytes_since_new_file(); }

private:
    std::unique_ptr<wal::WalManager> manager_;
    std::function<void()> appended_;
};

}  // namespace korvane
