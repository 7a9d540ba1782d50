// Database: opening a directory (snapshot, log replay, writer), checkpoints, and the files
// they leave behind.
//
// On disk: snapshot_<n>.kvs holds the whole graph as of the end of log file n; the log files
// after n hold every unit committed since. A checkpoint switches the log to a new file under
// the exclusive lock, writes the image of that moment beside it, renames it into place, and
// only then deletes the files the image covers; a crash at any step leaves either the old
// snapshot with its whole log or the new one with the log after it.
#include <algorithm>
#include <chrono>
#include <memory>

#include "common/diagnostics.h"
#include "engine/checkpointer.h"
#include "engine/database.h"
#include "engine/database_path.h"
#include "engine/graph_image.h"
#include "engine/record_applier.h"
#include "engine/replay_guard.h"
#include "engine/wal_change_log.h"
#include "wal/checkpoint_metadata.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"
#include "wal/wal_manager.h"

namespace korvane {
namespace {

uint64_t wall_clock_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

StoreLimits limits_for(const MemoryBudget& budget) {
    return StoreLimits::for_memory(std::max(budget.budget, detect_system_memory()));
}

}  // namespace

Status Database::open_directory() {
    if (auto valid = check_database_path(*config_.path); !valid) return valid;
    const auto& dir = *config_.path;
    std::error_code ec;
    if (!config_.create_if_missing || config_.read_only) {
        if (!std::filesystem::is_directory(dir, ec)) {
            return fail(wal::io_error(ec ? ec : std::make_error_code(
                                                     std::filesystem::exists(dir)
                                                         ? std::errc::not_a_directory
                                                         : std::errc::no_such_file_or_directory),
                                      dir));
        }
    }
    auto lock = DirectoryLock::acquire(dir, config_.read_only ? DirectoryLock::Mode::Shared
                                                              : DirectoryLock::Mode::Exclusive);
    if (!lock) return fail(lock.error());
    directory_lock_.emplace(std::move(*lock));
    std::string passed_over;
    auto covered = load_newest_snapshot(passed_over);
    if (!covered) return fail(covered.error());
    auto replayed = replay_log(*covered);
    if (replayed || passed_over.empty() || !replayed.error().storage_error()) return replayed;
    // Say why an older snapshot's log was needed at all.
    return fail(Error::storage({StorageError::Kind::Corruption,
                                passed_over + "; falling back to the one before it failed: " +
                                    replayed.error().storage_error()->text}));
}

// The newest snapshot that reads back whole; a damaged one is passed over for the one before
// it, whose log files then must still be there. Every checksum is verified here, before the
// opening returns; the entities are then loaded in the background. A snapshot that is whole but
// inconsistent fails the load: the store is left empty and the failure is reported, never a
// half-loaded graph.
Result<std::optional<uint64_t>> Database::load_newest_snapshot(std::string& passed_over) {
    const auto snapshots = wal::list_snapshots(*config_.path);
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        auto contents = wal::read_snapshot(it->path);
        if (!contents) {
            emit_diagnostic(LogLevel::Warning, "Passing over a damaged snapshot: " +
                                                   contents.error().display());
            if (passed_over.empty()) {
                passed_over = contents.error().storage_error()
                                  ? contents.error().storage_error()->text
                                  : contents.error().display();
            }
            continue;
        }
        auto header = read_image_header(*contents, it->path);
        if (!header) return fail(header.error());
        image_counts_.emplace(header->node_count, header->edge_count);
        load_in_background(std::move(*contents), it->path);
        return std::optional<uint64_t>(it->sequence);
    }
    return std::optional<uint64_t>();
}

void Database::load_in_background(wal::SnapshotContents contents, std::filesystem::path path) {
    mutex_.begin_loading();
    loader_ = std::thread([this, contents = std::move(contents), path = std::move(path)]() mutable {
        auto header = load_graph_image(contents, store_, limits_for(budget_), path, &stop_loading_);
        contents = {};
        Status outcome;
        if (header) {
            note_labels_in_use();
        } else {
            outcome = fail(header.error());
            // Never a half-loaded graph: what was loaded goes.
            std::destroy_at(&store_);
            std::construct_at(&store_);
        }
        mutex_.finish_loading(std::move(outcome));
    });
}

void Database::stop_loading() {
    if (!loader_.joinable()) return;
    stop_loading_ = true;
    loader_.join();
}

Status Database::load_status() const {
    return mutex_.loaded() ? mutex_.load_outcome() : Status{};
}

// A snapshot holds the whole label dictionary; only labels some node carries count as used.
void Database::note_labels_in_use() {
    for (uint32_t label = 0; label < store_.label_count(); ++label) {
        const NodeBitmap* members = store_.label_members(label);
        if (!members) continue;
        for (size_t w = 0; w < members->word_count(); ++w) {
            if (members->word(w) != 0) {
                label_usage_.note_label(label);
                break;
            }
        }
    }
}

Status Database::replay_log(std::optional<uint64_t> covered) {
    const StoreLimits limits = limits_for(budget_);
    RecordApplier applier(store_, 0);
    auto visit = [this, limits, &applier](const wal::WalRecord& record) -> Status {
        // Data records change the snapshot's graph: it must be there first. Markers (commits,
        // the closing checkpoint record) touch nothing.
        if (!wal::is_data_record(record)) return {};
        if (!mutex_.loaded()) {
            if (auto loaded = mutex_.load_outcome(); !loaded) return loaded;
        }
        if (auto ok = check_replayable(store_, record, limits); !ok) return ok;
        applier.apply(record);
        label_usage_.note(record, store_);
        return {};
    };
    const wal::RecoveryOptions options{covered, config_.salvage};
    if (config_.read_only) {
        auto report = wal::recover(*config_.path / wal::kWalDirName, visit, options);
        if (!report) return fail(report.error());
        return {};
    }
    auto opened = wal::open_wal_directory(*config_.path, visit, {}, options);
    if (!opened) return fail(opened.error());
    log_ = std::make_unique<WalChangeLog>(std::move(opened->manager),
                                          [this] { request_checkpoint_if_due(); });
    checkpoint_trigger_ = config_.checkpoint_threshold;
    after_recovery(opened->report);
    return {};
}

void Database::after_recovery(const wal::RecoveryReport& recovered) {
    log_replayed_ = recovered.records_replayed > 0;
    if (recovered.checkpoint_unreadable) {
        // Not needed to recover; rebuilt so that tools reading it see sane numbers again.
        (void)wal::write_checkpoint_metadata(
            *config_.path / wal::kWalDirName,
            {tx_manager_.current_epoch(), 0, wall_clock_ms(), tx_manager_.last_tx()});
    }
    set_aside_ = recovered.dropped_files;
    if (!set_aside_.empty()) {
        // The salvaged state becomes the snapshot, so the damaged files are never read again.
        if (auto st = checkpoint(); !st) {
            emit_diagnostic(LogLevel::Warning,
                            "Checkpoint after salvage failed: " + st.error().display());
        }
    }
    checkpointer_ = std::make_unique<Checkpointer>([this] {
        if (auto st = checkpoint(); !st) {
            emit_diagnostic(LogLevel::Warning, "Automatic checkpoint failed: " + st.error().display());
        }
    });
}

// Called under the exclusive lock after each unit reaches the log.
void Database::request_checkpoint_if_due() {
    if (checkpointer_ && log_->bytes_since_new_file() >= checkpoint_trigger_.load()) {
        checkpointer_->request();
    }
}

bool Database::checkpoint_wanted_at_close() const {
    return log_ && (log_replayed_ || log_->bytes_since_new_file() > 0);
}

Status Database::checkpoint() {
    std::lock_guard one_at_a_time(checkpoint_mutex_);
    ImageHeader header;
    uint64_t covered = 0;
    {
        std::unique_lock lock(mutex_);
        if (!open_.load()) return fail(Error::database_closed());
        if (!log_) return check_open();  // in memory: nothing to do; read-only: refused
        // An image of a graph that failed to load would lose it, with the log it covers.
        if (auto loaded = mutex_.load_outcome(); !loaded) return loaded;
        auto left = log_->start_new_file();
        if (!left) return fail(left.error());
        covered = *left;
        header.epoch = store_.current_epoch();
        header.next_node_id = store_.next_node_id();
        header.next_edge_id = store_.next_edge_id();
        for (const auto& index : store_.property_indexes().indexes()) {
            header.indexes.push_back(index->definition);
        }
        checkpoint_reading_ = true;
        store_.set_retain_history(true);
    }
    auto written = write_snapshot(header, covered);
    {
        std::unique_lock lock(mutex_);
        checkpoint_reading_ = false;
        update_history_retention();
    }
    if (!written) return fail(written.error());
    log_replayed_ = false;
    checkpoint_trigger_ = std::max(config_.checkpoint_threshold, *written);
    const auto wal_dir = *config_.path / wal::kWalDirName;
    if (auto st = wal::write_checkpoint_metadata(
            wal_dir, {EpochId{header.epoch}, covered + 1, wall_clock_ms(), tx_manager_.last_tx()});
        !st) {
        emit_diagnostic(LogLevel::Warning, "Could not write checkpoint metadata: " +
                                               st.error().display());
    }
    remove_covered_files(covered);
    return {};
}

Result<uint64_t> Database::write_snapshot(const ImageHeader& header, uint64_t covered) {
    auto writer = wal::SnapshotWriter::create(*config_.path);
    if (!writer) return fail(writer.error());
    ReadLocker locked = [this](const std::function<void()>& read) {
        std::shared_lock lock(mutex_);
        read();
    };
    if (auto st = write_graph_image(*writer, store_, header, locked); !st) return fail(st.error());
    return writer->commit(covered);
}

// The new snapshot is durable: older snapshots and the log files it covers go. Failures only
// leave files that the next checkpoint removes.
void Database::remove_covered_files(uint64_t covered) {
    const auto wal_dir = *config_.path / wal::kWalDirName;
    for (const auto& log : wal::list_own_log_files(wal_dir)) {
        if (log.sequence > covered) continue;
        if (std::find(set_aside_.begin(), set_aside_.end(), log.path) != set_aside_.end()) {
            (void)wal::rename_file(log.path, log.path.string() + ".damaged");
        } else {
            (void)wal::remove_file(log.path);
        }
    }
    set_aside_.clear();
    for (const auto& snapshot : wal::list_snapshots(*config_.path)) {
        if (snapshot.sequence < covered) (void)wal::remove_file(snapshot.path);
    }
    (void)wal::sync_directory(wal_dir);
    (void)wal::sync_directory(*config_.path);
}

}  // namespace korvane
