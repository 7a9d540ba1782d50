// WalManager: appending commit units, batch sync, rotation, checkpoints.
#include "wal/wal_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "common/diagnostics.h"
#include "wal/checkpoint_metadata.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"
#include "wal/wal_frame.h"

namespace korvane::wal {
namespace {

uint64_t wall_clock_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

Result<std::string> frames_of(const WalRecord& record) {
    std::string frames;
    if (auto st = append_frame(record, frames); !st) return fail(st.error());
    return frames;
}

Error writer_closed() { return Error::internal("WAL writer not available"); }

}  // namespace

// ---- opening ----------------------------------------------------------------------------------

WalManager::WalManager(std::filesystem::path dir, WalOptions options, LogFile file)
    : dir_(std::move(dir)),
      options_(options),
      syncer_(options.sync_interval, kMinimumSyncSpacing) {
    replace_file(std::move(file));
}

void WalManager::replace_file(LogFile next) {
    file_.emplace(std::move(next));
    sequence_ = file_->sequence();
    file_abandoned_ = false;
    syncer_.follow(&*file_);
}

Result<std::unique_ptr<WalManager>> WalManager::open(const std::filesystem::path& wal_dir,
                                                     const RecoveryReport& recovered,
                                                     WalOptions options,
                                                     uint64_t first_sequence) {
    if (auto st = create_directory_tree(wal_dir); !st) return fail(st.error());
    auto file = LogFile::open(wal_dir, std::max(largest_sequence(wal_dir), first_sequence));
    // A file of the format before the header is read, never continued: appending starts the
    // next file, so every frame written from now on is chained.
    if (file && file->is_headerless()) file = LogFile::open(wal_dir, file->sequence() + 1);
    if (!file) return fail(file.error());
    if (auto st = sync_directory(wal_dir); !st) return fail(st.error());
    std::unique_ptr<WalManager> manager(new WalManager(wal_dir, options, std::move(*file)));
    if (auto st = manager->repair_tail(recovered); !st) return fail(st.error());
    return manager;
}

Status WalManager::repair_tail(const RecoveryReport& recovered) {
    std::lock_guard lock(mutex_);
    for (const RecoveredFile& seen : recovered.files) {
        if (seen.good_length >= seen.size) continue;
        if (seen.path.filename() != file_->path().filename()) {
            if (auto st = cut_back(seen); !st) return st;
        } else if (seen.good_length < file_->size() && !file_->truncate(seen.good_length)) {
            file_abandoned_ = true;
        }
    }
    needs_abort_marker_ = recovered.unfinished_unit;
    if (!needs_abort_marker_) return {};
    std::string none;
    return append_frames(none, 0, SyncMode::Force);  // writes the TxAbort alone
}

// A torn file that is not the active one: cut back to its last good frame and forced to disk,
// so that frames appended to later files never follow damage.
Status WalManager::cut_back(const RecoveredFile& file) {
    auto fd = open_file(file.path, O_WRONLY | O_NOFOLLOW);
    if (!fd) return fail(fd.error());
    Status st = truncate_fd(*fd, file.good_length, file.path);
    if (st) st = sync_fd(*fd, file.path);
    ::close(*fd);
    return st;
}

Result<OpenedWal> open_wal_directory(const std::filesystem::path& db_path,
                                     const RecordVisitor& visit, WalOptions options,
                                     const RecoveryOptions& recovery) {
    if (auto st = create_directory_tree(db_path); !st) return fail(st.error());
    const auto wal_dir = db_path / kWalDirName;
    auto report = recover(wal_dir, visit, recovery);
    if (!report) return fail(report.error());
    uint64_t first = recovery.covered_sequence ? *recovery.covered_sequence + 1 : 0;
    // Salvage never appends to a file it left out.
    if (!report->dropped_files.empty()) first = std::max(first, largest_sequence(wal_dir) + 1);
    auto manager = WalManager::open(wal_dir, *report, options, first);
    if (!manager) return fail(manager.error());
    return OpenedWal{std::move(*manager), std::move(*report)};
}

// ---- appending --------------------------------------------------------------------------------

Status WalManager::append_unit(std::span<const WalRecord> records, TxId tx, SyncMode mode) {
    for (const WalRecord& record : records) {
        if (!is_data_record(record)) {
            return fail(Error::internal("a commit unit holds data records only"));
        }
    }
    // Encoded under the lock into a buffer kept from unit to unit: units are appended one at a
    // time anyway (the database holds its own lock around each), and no unit allocates.
    std::lock_guard lock(mutex_);
    unit_frames_.clear();
    Status encoded;
    for (const WalRecord& record : records) {
        if (encoded = append_unchained_frame(record, unit_frames_); !encoded) break;
    }
    if (encoded) encoded = append_unchained_frame(TxCommit{tx}, unit_frames_);
    if (encoded) encoded = append_frames(unit_frames_, records.size() + 1, mode);
    if (unit_frames_.capacity() > kKeptUnitBuffer) std::string().swap(unit_frames_);
    return encoded;
}

Status WalManager::append_frames(std::string& frames, uint64_t record_count, SyncMode mode) {
    if (!file_) return fail(writer_closed());
    if (auto failed = syncer_.take_error()) return fail(std::move(*failed));
    if (auto st = ensure_writable(); !st) return st;
    if (needs_abort_marker_) {
        auto abort = frames_of(TxAbort{kAutoCommitTx});
        if (!abort) return fail(abort.error());
        frames.insert(0, *abort);
        ++record_count;
    }
    const bool force = mode == SyncMode::Force;
    const bool batch_due = !force && batch_sync_due(record_count);
    // In the file, not in a buffer: a unit reported done must survive the death of this process.
    if (auto st = write_now(frames, force); !st) return st;
    if (!force) {
        records_since_sync_ += record_count;
        syncer_.note_appended();
    }
    bytes_since_new_file_.fetch_add(frames.size(), std::memory_order_relaxed);
    needs_abort_marker_ = false;
    if (batch_due) {
        note_synced();
        syncer_.request();
    }
    return {};
}

// The batch syncer stops first (it is the last member), so no sync outlives the file.
WalManager::~WalManager() = default;

Status WalManager::write_now(std::string& frames, bool force) {
    const uint64_t size_before = file_->size();
    if (auto st = file_->append_frames(frames); !st) {
        forget_failed_unit(size_before);
        return st;
    }
    if (force) {
        if (auto st = file_->sync(); !st) {
            forget_failed_unit(size_before);
            return st;
        }
        note_synced();
    }
    return {};
}

void WalManager::forget_failed_unit(uint64_t size_before) {
    // Part of the unit may be in the file without its TxCommit (invariants 1 and 4).
    needs_abort_marker_ = true;
    if (!file_->truncate(size_before)) file_abandoned_ = true;
}

// Only the count: the sync thread wakes at least once an interval and syncs what waits, so
// appends need not read the clock.
bool WalManager::batch_sync_due(uint64_t record_count) const {
    return records_since_sync_ + record_count >= options_.sync_max_records;
}

void WalManager::note_synced() { records_since_sync_ = 0; }

Status WalManager::ensure_writable() {
    if (file_abandoned_ || file_->size() >= options_.max_log_size) return rotate();
    return {};
}

Status WalManager::rotate() {
    auto next = LogFile::open(dir_, sequence_ + 1);
    if (!next) return fail(next.error());
    if (!file_abandoned_) {
        // Later files must never be durable while an earlier one is not.
        if (auto st = sync_locked(); !st) return st;
    }
    if (auto st = sync_directory(dir_); !st) return st;
    replace_file(std::move(*next));
    return {};
}

// ---- syncing, checkpoints, closing -------------------------------------------------------------

Status WalManager::sync() {
    std::lock_guard lock(mutex_);
    return sync_locked();
}

Status WalManager::sync_locked() {
    if (file_) {
        if (auto st = file_->sync(); !st) return st;
    }
    note_synced();
    return {};
}

Status WalManager::checkpoint(TxId tx, EpochId epoch) {
    std::lock_guard lock(mutex_);
    return checkpoint_locked(tx, epoch);
}

Status WalManager::checkpoint_locked(TxId tx, EpochId epoch) {
    auto marker = frames_of(Checkpoint{tx});
    if (!marker) return fail(marker.error());
    if (auto st = append_frames(*marker, 1, SyncMode::Force); !st) return st;
    CheckpointMetadata meta{epoch, sequence_, wall_clock_ms(), tx};
    // Recovery does not need it (snapshots carry what it needs): a failure is only reported.
    if (auto st = write_checkpoint_metadata(dir_, meta); !st) {
        emit_diagnostic(LogLevel::Warning,
                        "Could not write checkpoint metadata: " + st.error().display());
    }
    last_checkpoint_ = epoch;
    return {};
}

Status WalManager::close(TxId tx, EpochId epoch) {
    std::lock_guard lock(mutex_);
    if (!file_) return {};
    auto commit = frames_of(TxCommit{tx});
    if (!commit) return fail(commit.error());
    if (auto st = append_frames(*commit, 1, SyncMode::Batch); !st) return st;
    if (auto st = checkpoint_locked(tx, epoch); !st) return st;
    if (auto st = sync_locked(); !st) return st;
    syncer_.follow(nullptr);
    file_.reset();
    return {};
}

Result<uint64_t> WalManager::start_new_file() {
    std::lock_guard lock(mutex_);
    if (!file_) return fail(writer_closed());
    const uint64_t left = sequence_;
    if (auto st = rotate(); !st) return fail(st.error());
    bytes_since_new_file_.store(0, std::memory_order_relaxed);
    return left;
}

uint64_t WalManager::bytes_since_new_file() const {
    return bytes_since_new_file_.load(std::memory_order_relaxed);
}

uint64_t WalManager::current_sequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

std::optional<EpochId> WalManager::last_checkpoint() const {
    std::lock_guard lock(mutex_);
    return last_checkpoint_;
}

bool WalManager::is_closed() const {
    std::lock_guard lock(mutex_);
    return !file_.has_value();
}

}  // namespace korvane::wal
