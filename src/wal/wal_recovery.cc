// Recovery: confirmed records of the log, in order.
#include "wal/wal_recovery.h"

#include <string>

#include "common/diagnostics.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"
#include "wal/wal_frame.h"

namespace korvane::wal {
namespace {

// Replays a log directory's files in sequence order. recover reads the checkpoint metadata, warns
// about names that are not log files, and skips files the snapshot covers. Recovery::run then
// checks that the remaining sequences have no gap and reads each file frame by frame. apply holds
// data records in pending_ until a TxCommit hands them, then the commit, to the visitor, while
// TxAbort and Checkpoint clear the pending unit. On damage, on_damage tells a quiet torn tail from
// corruption, which is an error or a salvage stop, and the RecoveryReport is filled in as reading
// goes.
Error corruption(std::string text) {
    return Error::storage({StorageError::Kind::Corruption, std::move(text)});
}

// Wraps the path in double quotes without escaping it, so a message shows where a name with spaces
// starts and ends.
std::string quoted(const std::filesystem::path& path) {
    std::string out = "\"";
    out += path.string();
    out += '"';
    return out;
}

// A record waiting for its unit's TxCommit, with where it was read.
struct PendingRecord {
    WalRecord record;
    // The index into paths_ and the byte offset of the record's frame, kept so that a visitor's
    // Storage error can name where the record was read.
    size_t file_index;
    uint64_t offset;
};

// The state of one recovery run: the files, the pending unit and the report being filled.
class Recovery {
public:
    // Holds references only: the visitor, options and report must outlive this object, and the
    // report is filled in place for recover to return.
    Recovery(const RecordVisitor& visit, const RecoveryOptions& options, RecoveryReport& report)
        : visit_(visit), options_(options), report_(report) {}

    Status run(std::vector<NumberedFile> files);

private:
    Status check_sequence(const std::vector<NumberedFile>& files, size_t& usable);
    // Reads one file; false in `go_on` when salvage stopped at damage.
    Status read_file(const std::vector<NumberedFile>& files, size_t index, bool& go_on);
    Status on_damage(const std::vector<NumberedFile>& files, size_t index,
                     std::string_view bytes, uint64_t offset, const Error& error, bool& go_on);
    bool intact_after(const std::vector<NumberedFile>& files, size_t index,
                      std::string_view bytes, uint64_t offset) const;
    void drop_from(const std::vector<NumberedFile>& files, size_t index, std::string what);
    Status apply(WalRecord&& record, size_t file_index, uint64_t offset);
    Status confirm_pending(const WalRecord& commit);
    Status visit_at(const WalRecord& record, size_t file_index, uint64_t offset);
    void note_created(const WalRecord& record);
    void note_tx(TxId tx);

    const RecordVisitor& visit_;
    const RecoveryOptions& options_;
    RecoveryReport& report_;
    std::vector<PendingRecord> pending_;
    std::vector<std::filesystem::path> paths_;  // by file index

public:
    // Read by recover after run: records still pending mean the log ended inside a unit that no
    // marker closed.
    bool has_pending() const { return !pending_.empty(); }
};

// Paths are copied first so visit_at can name a file by index. Only the first `usable` files are
// read, and reading stops early when read_file clears go_on, which happens only when salvage stops
// at damage.
Status Recovery::run(std::vector<NumberedFile> files) {
    for (const auto& file : files) paths_.push_back(file.path);
    size_t usable = files.size();
    if (auto st = check_sequence(files, usable); !st) return st;
    for (size_t i = 0; i < usable; ++i) {
        bool go_on = true;
        if (auto st = read_file(files, i, go_on); !st) return st;
        if (!go_on) break;
    }
    return {};
}

// Rule 1: the files must follow each other without a gap, starting right after the snapshot.
Status Recovery::check_sequence(const std::vector<NumberedFile>& files, size_t& usable) {
    // With a snapshot covering sequence 7 the first file must be 8, and without one the log starts
    // at 0. Sequences 8, 9, 11 fail at index 2, and the message names the missing file for 10.
    uint64_t expected = options_.covered_sequence ? *options_.covered_sequence + 1 : 0;
    for (size_t i = 0; i < files.size(); ++i, ++expected) {
        if (files[i].sequence == expected) continue;
        std::string text = "log file " + quoted(files[i].path.parent_path() /
                                                 log_file_name(expected)) +
                           " is missing: the log jumps to " + quoted(files[i].path);
        if (!options_.salvage) {
            return fail(corruption(text + ". Open with salvage to keep the records before it."));
        }
        // Files before the gap stay readable; this one and every later one are listed as dropped
        // and never read.
        usable = i;
        drop_from(files, i, text);
        return {};
    }
    return {};
}

Status Recovery::read_file(const std::vector<NumberedFile>& files, size_t index, bool& go_on) {
    const auto& path = files[index].path;
    std::error_code ec;
    // A symbolic link is refused as corruption instead of being followed; a failed status check
    // leaves ec set and reading goes on.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        return fail(corruption("log file " + quoted(path) + " is a symbolic link"));
    }
    auto bytes = read_whole_file(path);
    if (!bytes) {
        // A file that disappeared between listing and reading is skipped. Any other read failure,
        // including a failed existence check, returns the read error.
        if (!std::filesystem::exists(path, ec) && !ec) return {};  // vanished: skip silently
        return fail(bytes.error());
    }
    RecoveredFile summary{path, files[index].sequence, bytes->size(), 0, false};
    FrameReader reader(*bytes, files[index].sequence);
    for (;;) {
        // next yields an error on damage and an empty optional at the clean end. The offset is
        // where the frame just handled starts: it is the record's position on success and the good
        // length on failure.
        auto record = reader.next();
        const uint64_t offset = reader.frame_offset();
        if (!record) {
            summary.damaged = true;
            summary.good_length = offset;
            report_.files.push_back(summary);
            return on_damage(files, index, *bytes, offset, record.error(), go_on);
        }
        if (!*record) break;
        ++report_.records_read;
        if (auto st = apply(std::move(**record), index, offset); !st) return st;
    }
    summary.good_length = reader.good_length();
    report_.files.push_back(std::move(summary));
    return {};
}

// Rule 3: a torn tail is dropped quietly; damage with intact frames after it is corruption.
Status Recovery::on_damage(const std::vector<NumberedFile>& files, size_t index,
                           std::string_view bytes, uint64_t offset, const Error& error,
                           bool& go_on) {
    const auto& path = files[index].path;
    pending_.clear();  // the unit lost a record: it must never be confirmed
    // A torn tail only warns, and go_on stays true, so later files, which hold no intact frame,
    // are still read.
    if (!intact_after(files, index, bytes, offset)) {
        emit_diagnostic(LogLevel::Warning, "WAL corruption detected in " + quoted(path) + ": " +
                                               error.display());
        return {};
    }
    std::string text = "log file " + quoted(path) + " is damaged at offset " +
                       std::to_string(offset) + " (" + error.display() +
                       ") and intact records follow";
    if (!options_.salvage) {
        return fail(corruption(text + ". Open with salvage to keep the records before it."));
    }
    // Kept as it is: the files from here on are set aside whole, never cut.
    report_.files.back().damaged = false;
    report_.files.back().good_length = report_.files.back().size;
    // Clearing go_on stops run; the records of this file before the damage have already been
    // handed to the visitor.
    go_on = false;
    drop_from(files, index, text);
    return {};
}

bool Recovery::intact_after(const std::vector<NumberedFile>& files, size_t index,
                            std::string_view bytes, uint64_t offset) const {
    // Looks first for an intact frame later in this file, then in each later file from its start.
    if (intact_frame_after(bytes, offset)) return true;
    for (size_t later = index + 1; later < files.size(); ++later) {
        auto other = read_whole_file(files[later].path);
        if (!other || intact_frame_from(*other, 0)) return true;  // unreadable: assume intact
    }
    return false;
}

void Recovery::drop_from(const std::vector<NumberedFile>& files, size_t index, std::string what) {
    // With five files and index 2, three paths are set aside and the message reads "3 log file(s)
    // set aside".
    for (size_t i = index; i < files.size(); ++i) report_.dropped_files.push_back(files[i].path);
    std::string text = "Salvage: " + what + "; dropped everything from there on (" +
                       std::to_string(files.size() - index) + " log file(s) set aside)";
    emit_diagnostic(LogLevel::Warning, text);
    report_.salvaged = std::move(text);
}

Status Recovery::apply(WalRecord&& record, size_t file_index, uint64_t offset) {
    switch (tag_of(record)) {
        case RecordTag::TxCommit:
            note_tx(std::get<TxCommit>(record).tx);
            // The count rises before the pending records are visited, so it includes a commit
            // whose visit then fails.
            ++report_.units_confirmed;
            return confirm_pending(record);
        case RecordTag::TxAbort:
            note_tx(std::get<TxAbort>(record).tx);
            pending_.clear();
            return {};
        // A Checkpoint drops any unconfirmed records before it and goes to the visitor at once
        // with its own position.
        case RecordTag::Checkpoint:
            note_tx(std::get<Checkpoint>(record).tx);
            pending_.clear();
            return visit_at(record, file_index, offset);
        default:
            // A data record waits, with its position, until a later TxCommit confirms it or a
            // marker or damage drops it.
            pending_.push_back({std::move(record), file_index, offset});
            return {};
    }
}

Status Recovery::confirm_pending(const WalRecord& commit) {
    // Only confirmed records update the largest ids, so a record of a dropped unit never raises
    // max_node_id or max_edge_id. A visitor error stops the loop and leaves the rest pending.
    for (const PendingRecord& p : pending_) {
        note_created(p.record);
        if (auto st = visit_at(p.record, p.file_index, p.offset); !st) return st;
    }
    report_.records_replayed += pending_.size();
    pending_.clear();
    // The TxCommit goes to visit_ directly, so a Storage error it returns is not given a file and
    // offset.
    return visit_(commit);
}

// Rule 5.
Status Recovery::visit_at(const WalRecord& record, size_t file_index, uint64_t offset) {
    // Only Storage errors are rewritten: a visitor text "X" becomes "X (record in "<path>" at
    // offset 120)" for a record read at offset 120. Every other error is returned unchanged.
    auto st = visit_(record);
    if (st || !st.error().storage_error()) return st;
    return fail(corruption(st.error().storage_error()->text + " (record in " +
                           quoted(paths_[file_index]) + " at offset " + std::to_string(offset) +
                           ")"));
}

void Recovery::note_created(const WalRecord& record) {
    if (const auto* node = std::get_if<CreateNode>(&record)) {
        // value_or makes the first id its own maximum: ids 5 then 3 give max(5, 5) = 5, then
        // max(5, 3) = 5.
        report_.max_node_id = std::max(report_.max_node_id.value_or(node->id), node->id);
    } else if (const auto* edge = std::get_if<CreateEdge>(&record)) {
        report_.max_edge_id = std::max(report_.max_edge_id.value_or(edge->id), edge->id);
    }
}

void Recovery::note_tx(TxId tx) {
    // Markers of every kind count, including TxAbort, so the largest id covers transactions that
    // never committed.
    report_.max_tx_id = std::max(report_.max_tx_id.value_or(tx), tx);
}

void warn_about_foreign_files(const std::filesystem::path& wal_dir) {
    for (const auto& path : list_log_files(wal_dir)) {
        auto sequence = sequence_from_path(path);
        // A path is a log file only when its parsed sequence formats back to exactly its file
        // name; anything else in the listing only produces a warning.
        if (sequence && path.filename() == log_file_name(*sequence)) continue;
        emit_diagnostic(LogLevel::Warning,
                        "Ignoring " + quoted(path) + ": not a log file name of this database");
    }
}

// checkpoint.meta is informational: the snapshots carry what recovery needs.
void read_metadata(const std::filesystem::path& wal_dir, RecoveryReport& report) {
    auto checkpoint = read_checkpoint_metadata(wal_dir);
    // Damaged metadata does not stop recovery: it is flagged for rewriting and the report keeps no
    // checkpoint.
    if (!checkpoint) {
        emit_diagnostic(LogLevel::Warning, "Ignoring damaged checkpoint metadata in " +
                                               quoted(wal_dir / kCheckpointFileName) + ": " +
                                               checkpoint.error().display());
        report.checkpoint_unreadable = true;
        return;
    }
    report.checkpoint = *checkpoint;
    // Absent metadata leaves the optional empty, and nothing is reported.
    if (report.checkpoint) {
        emit_diagnostic(LogLevel::Info,
                        "Recovering from checkpoint at epoch " +
                            debug_text(report.checkpoint->epoch) +
                            ", starting from log sequence " +
                            std::to_string(report.checkpoint->log_sequence));
    }
}

}  // namespace

Result<RecoveryReport> recover(const std::filesystem::path& wal_dir, const RecordVisitor& visit,
                               const RecoveryOptions& options) {
    RecoveryReport report;
    read_metadata(wal_dir, report);
    warn_about_foreign_files(wal_dir);
    std::vector<NumberedFile> files;
    for (auto& file : list_own_log_files(wal_dir)) {
        // Files at or below the covered sequence are skipped: with sequence 4 covered, files 0 to
        // 4 are passed over and each message says "< checkpoint 5".
        if (options.covered_sequence && file.sequence <= *options.covered_sequence) {
            emit_diagnostic(LogLevel::Debug,
                            "Skipping log file " + quoted(file.path) + " (sequence " +
                                std::to_string(file.sequence) + " < checkpoint " +
                                std::to_string(*options.covered_sequence + 1) + ")");
            continue;
        }
        files.push_back(std::move(file));
    }
    Recovery recovery(visit, options, report);
    // On any error the partly filled report is discarded and only the error is returned.
    if (auto st = recovery.run(std::move(files)); !st) return fail(st.error());
    // The log is unfinished when records are still pending after the last file, or when the last
    // file read ended in a torn tail. A salvage stop clears that file's damaged flag, so it does
    // not count.
    report.unfinished_unit = recovery.has_pending() || (!report.files.empty() &&
                                                        report.files.back().damaged);
    return report;
}

}  // namespace korvane::wal
