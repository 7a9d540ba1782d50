// Recovery: confirmed records of the log, in order.
#include "wal/wal_recovery.h"

#include <cerrno>
#include <string>

#include "common/diagnostics.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"
#include "wal/wal_frame.h"

namespace korvane::wal {
namespace {

// The state of one recovery run: the pending unit and the report being filled.
class Recovery {
public:
    Recovery(const RecordVisitor& visit, RecoveryReport& report) : visit_(visit), report_(report) {}

    Status read_file(const std::filesystem::path& path);
    bool has_pending() const { return !pending_.empty(); }

private:
    Status apply(WalRecord&& record);
    Status confirm_pending(const WalRecord& commit);
    void note_created(const WalRecord& record);
    void note_tx(TxId tx);

    const RecordVisitor& visit_;
    RecoveryReport& report_;
    std::vector<WalRecord> pending_;
};

Status Recovery::read_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) return {};  // vanished: skip silently
        return fail(bytes.error());
    }
    RecoveredFile summary{path, bytes->size(), 0, false};
    FrameReader reader(*bytes);
    for (;;) {
        auto record = reader.next();
        if (!record) {
            emit_diagnostic(LogLevel::Warning,
                            "WAL corruption detected in \"" + path.string() +
                                "\": " + record.error().display());
            summary.damaged = true;
            pending_.clear();
            break;
        }
        if (!*record) break;
        ++report_.records_read;
        if (auto st = apply(std::move(**record)); !st) return st;
    }
    summary.good_length = reader.good_length();
    report_.files.push_back(std::move(summary));
    return {};
}

Status Recovery::apply(WalRecord&& record) {
    switch (tag_of(record)) {
        case RecordTag::TxCommit:
            note_tx(std::get<TxCommit>(record).tx);
            ++report_.units_confirmed;
            return confirm_pending(record);
        case RecordTag::TxAbort:
            note_tx(std::get<TxAbort>(record).tx);
            pending_.clear();
            return {};
        case RecordTag::Checkpoint:
            note_tx(std::get<Checkpoint>(record).tx);
            pending_.clear();
            return visit_(record);
        default:
            pending_.push_back(std::move(record));
            return {};
    }
}

Status Recovery::confirm_pending(const WalRecord& commit) {
    for (const WalRecord& record : pending_) {
        note_created(record);
        if (auto st = visit_(record); !st) return st;
    }
    report_.records_replayed += pending_.size();
    pending_.clear();
    return visit_(commit);
}

void Recovery::note_created(const WalRecord& record) {
    if (const auto* node = std::get_if<CreateNode>(&record)) {
        report_.max_node_id = std::max(report_.max_node_id.value_or(node->id), node->id);
    } else if (const auto* edge = std::get_if<CreateEdge>(&record)) {
        report_.max_edge_id = std::max(report_.max_edge_id.value_or(edge->id), edge->id);
    }
}

void Recovery::note_tx(TxId tx) {
    report_.max_tx_id = std::max(report_.max_tx_id.value_or(tx), tx);
}

}  // namespace

Result<RecoveryReport> recover(const std::filesystem::path& wal_dir, const RecordVisitor& visit) {
    RecoveryReport report;
    auto checkpoint = read_checkpoint_metadata(wal_dir);
    if (!checkpoint) return fail(checkpoint.error());
    report.checkpoint = *checkpoint;
    if (report.checkpoint) {
        emit_diagnostic(LogLevel::Info,
                        "Recovering from checkpoint at epoch " +
                            debug_text(report.checkpoint->epoch) +
                            ", starting from log sequence " +
                            std::to_string(report.checkpoint->log_sequence));
    }
    // The graph has no image on disk: every file holds records needed to rebuild it, so no file
    // is skipped because of the checkpoint.
    Recovery recovery(visit, report);
    for (const auto& path : list_log_files(wal_dir)) {
        if (auto st = recovery.read_file(path); !st) return fail(st.error());
    }
    report.unfinished_unit =
        recovery.has_pending() || (!report.files.empty() && report.files.back().damaged);
    return report;
}

}  // namespace korvane::wal
