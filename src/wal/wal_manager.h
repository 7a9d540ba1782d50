// WalManager: appends commit units to the numbered log files of a database directory, syncs
// them in batches or on demand, rotates files, and writes checkpoints.
//
// Invariants (all state is guarded by `mutex_`):
//  1. The bytes of every file are a sequence of whole frames (then the zero bytes of space
//     reserved ahead). A unit whose append fails is cut back out of the file; when that is
//     impossible the file is abandoned and appending moves to a new file.
//  2. A unit's records and its TxCommit are contiguous and go to the file in one append, so a
//     reader sees a unit whole or, after a crash, a unit missing its TxCommit, never mixed units.
//  3. A unit is reported done only once its bytes are in the file's shared mapping, so that a
//     crash of the process (not of the machine) never loses it; only the forcing to disk is
//     batched.
//  4. Data records left unconfirmed by an earlier run (or by a failed write) are closed by a
//     TxAbort before anything else is appended, so nothing written later can confirm them.
//
// Batch syncs run on a background thread (batch_syncer.h): a batched unit is in the file before
// append_unit returns, and the thread forces it to disk once the batch is due or the interval
// has passed, so callers never wait for the disk unless they ask for it (SyncMode::Force).
//
// Lifecycle: open (recovery has run) --append_unit/sync/checkpoint--> open --close--> closed.
// A failed close leaves the manager open so that the caller may retry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "common/error.h"
#include "common/ids.h"
#include "wal/batch_syncer.h"
#include "wal/log_file.h"
#include "wal/wal_record.h"
#include "wal/wal_recovery.h"

namespace korvane::wal {

inline constexpr std::chrono::milliseconds kSyncInterval{100};
inline constexpr uint64_t kSyncMaxRecords = 1000;
inline constexpr uint64_t kMaxLogSize = 64ull << 20;  // 64 MiB
// Pause after each background sync: the appends of a fast writer meanwhile share the next one.
inline constexpr std::chrono::milliseconds kMinimumSyncSpacing{5};
// Capacity of append_unit's buffer kept after a unit; a larger one (a big unit) is released.
inline constexpr size_t kKeptUnitBuffer = 1 << 20;

struct WalOptions {
    std::chrono::milliseconds sync_interval = kSyncInterval;
    uint64_t sync_max_records = kSyncMaxRecords;
    uint64_t max_log_size = kMaxLogSize;
};

enum class SyncMode {
    Batch,  // forced to disk with the batch: after sync_max_records records or sync_interval
    Force,  // forced to disk before append_unit returns (transaction commit)
};

class WalManager {
public:
    // Opens the writer on `wal_dir` (created when missing) after `recover` has run on it.
    // Appending continues in the file with the largest sequence (but never below
    // `first_sequence`), cut back to its last good frame when recovery found it torn; every
    // other torn file is cut back too, and an unfinished unit is closed by a TxAbort. A file
    // without the log header (an older format) is not continued: appending starts the next.
    static Result<std::unique_ptr<WalManager>> open(const std::filesystem::path& wal_dir,
                                                    const RecoveryReport& recovered,
                                                    WalOptions options = {},
                                                    uint64_t first_sequence = 0);

    // Stops the sync thread and closes the file without forcing it to disk.
    ~WalManager();

    // Appends `records` followed by TxCommit(tx) as one unit. On failure nothing of the unit is
    // confirmed in the log, and the caller must not keep the change. Records must be data
    // records. Errors: Io, Serialization (value too deeply nested), Internal after close.
    Status append_unit(std::span<const WalRecord> records, TxId tx, SyncMode mode);

    // Forces everything appended to disk.
    Status sync();

    // Appends Checkpoint(tx), syncs, and replaces checkpoint.meta atomically.
    Status checkpoint(TxId tx, EpochId epoch);

    // Syncs the active file and moves appending to a new one; returns the sequence of the file
    // left, which with every earlier file holds all units appended so far.
    Result<uint64_t> start_new_file();
    // Bytes appended since the writer opened or last started a new file.
    uint64_t bytes_since_new_file() const;

    // The closing records: TxCommit(tx), a checkpoint at `epoch`, a sync; then the file is
    // closed and further appends fail. Closing a closed manager does nothing.
    Status close(TxId tx, EpochId epoch);

    const std::filesystem::path& directory() const { return dir_; }
    uint64_t current_sequence() const;
    std::optional<EpochId> last_checkpoint() const;
    bool is_closed() const;

private:
    WalManager(std::filesystem::path dir, WalOptions options, LogFile file);

    // REQUIRES: mutex_ held (for all private members below).
    // `frames` may be changed (a TxAbort put first, CRCs chained).
    Status append_frames(std::string& frames, uint64_t record_count, SyncMode mode);
    Status write_now(std::string& frames, bool force);
    Status ensure_writable();
    Status rotate();
    Status sync_locked();
    Status checkpoint_locked(TxId tx, EpochId epoch);
    Status repair_tail(const RecoveryReport& recovered);
    Status cut_back(const RecoveredFile& file);
    bool batch_sync_due(uint64_t record_count) const;
    void note_synced();
    void forget_failed_unit(uint64_t size_before);
    void replace_file(LogFile next);

    const std::filesystem::path dir_;
    const WalOptions options_;

    mutable std::mutex mutex_;
    std::optional<LogFile> file_;  // empty once closed
    uint64_t sequence_ = 0;        // of the active file
    uint64_t records_since_sync_ = 0;
    std::string unit_frames_;  // append_unit's encoding buffer
    // Read without the lock by the database after each unit.
    std::atomic<uint64_t> bytes_since_new_file_ = 0;
    std::optional<EpochId> last_checkpoint_;
    bool needs_abort_marker_ = false;  // invariant 4
    bool file_abandoned_ = false;      // invariant 1: move to a new file before appending
    BatchSyncer syncer_;  // follows file_
};

// The result of opening a database directory's log.
struct OpenedWal {
    std::unique_ptr<WalManager> manager;
    RecoveryReport report;
};

// Opens the log of the database directory `db_path`: creates `db_path` and `db_path`/wal
// (forcing their entries to disk), recovers the confirmed records into `visit`, and opens the
// writer. A directory that cannot be created gives an Io error naming it.
Result<OpenedWal> open_wal_directory(const std::filesystem::path& db_path,
                                     const RecordVisitor& visit, WalOptions options = {},
                                     const RecoveryOptions& recovery = {});

}  // namespace korvane::wal
