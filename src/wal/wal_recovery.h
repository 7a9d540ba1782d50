// Recovery: reads the log files after the newest snapshot in order and hands the confirmed
// records to a visitor. It changes nothing on disk; WalManager::open repairs the tail it reports.
//
// Rules:
//  1. Only files named as the log names them ("wal_%08d.log") are read, by ascending sequence;
//     files covered by the snapshot are skipped. The sequence must be unbroken from the one
//     after the snapshot (from 0 without one): a missing file is corruption.
//  2. Data records wait in a pending unit; a TxCommit hands the unit to the visitor, followed by
//     the TxCommit itself; a TxAbort drops the unit; a Checkpoint drops it and is handed on.
//     A unit may continue from one file into the next.
//  3. Damage (a frame cut short, a checksum mismatch, an undecodable payload) followed by an
//     intact frame anywhere later in the log is corruption: recovery fails with a Storage error
//     naming the file and offset, or, when salvaging, stops there and reports what it dropped.
//     Damage with nothing intact after it is a torn tail: the pending unit is dropped and the
//     file is reported for cutting back. 1 to 3 stray bytes at a file's end are ignored.
//  4. Whatever is pending after the last file was never confirmed and is dropped.
//  5. A visitor's Storage error (a record the database cannot hold) is returned naming the
//     file and offset of that record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/ids.h"
#include "wal/checkpoint_metadata.h"
#include "wal/wal_record.h"

namespace korvane::wal {

// Receives confirmed data records, each unit followed by its TxCommit, and Checkpoint markers
// in log order. An error stops recovery and is returned from it.
using RecordVisitor = std::function<Status(const WalRecord&)>;

struct RecoveryOptions {
    // A snapshot holds everything in the log files up to this sequence.
    std::optional<uint64_t> covered_sequence;
    // Keep the intact prefix of a corrupt log instead of failing.
    bool salvage = false;
};

// How one log file ended.
struct RecoveredFile {
    std::filesystem::path path;
    uint64_t sequence = 0;
    uint64_t size = 0;         // bytes in the file
    uint64_t good_length = 0;  // end of the last frame read whole; size when the file is clean
    bool damaged = false;      // reading stopped at a torn tail
};

struct RecoveryReport {
    std::optional<CheckpointMetadata> checkpoint;
    bool checkpoint_unreadable = false;  // checkpoint.meta exists but is damaged: rewrite it
    std::vector<RecoveredFile> files;    // in reading order
    uint64_t records_read = 0;           // every frame decoded, markers included
    uint64_t records_replayed = 0;       // confirmed data records handed to the visitor
    uint64_t units_confirmed = 0;        // TxCommit markers read
    std::optional<NodeId> max_node_id;   // largest node created by a confirmed record
    std::optional<EdgeId> max_edge_id;   // largest edge created by a confirmed record
    std::optional<TxId> max_tx_id;       // largest transaction named by any marker
    // The log ends in data records that no marker closed (or in a damaged frame): a writer must
    // close them with a TxAbort before it appends anything.
    bool unfinished_unit = false;
    // Salvage: what was left out, and the files from the damage on (never to be read again).
    std::optional<std::string> salvaged;
    std::vector<std::filesystem::path> dropped_files;
};

// Recovers `wal_dir` (a directory that does not exist yields an empty report). Errors: Io when
// a log file exists but cannot be read; Storage(Corruption) as the rules say; the visitor's
// error.
Result<RecoveryReport> recover(const std::filesystem::path& wal_dir, const RecordVisitor& visit,
                               const RecoveryOptions& options = {});

}  // namespace korvane::wal
