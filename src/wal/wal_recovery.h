// Recovery: reads the log files of a directory in order and hands the confirmed records to a
// visitor. It changes nothing on disk; WalManager::open repairs the tail it reports.
//
// Rules:
//  1. Files with the extension "log" are read in byte-wise order of their paths.
//  2. Data records wait in a pending unit; a TxCommit hands the unit to the visitor, followed by
//     the TxCommit itself; a TxAbort drops the unit; a Checkpoint drops it and is handed on.
//     A unit may continue from one file into the next.
//  3. A frame cut short, a checksum mismatch or an undecodable payload ends the reading of that
//     file with a warning, and drops the pending unit (it lost a record, so it must never be
//     confirmed); later files are still read. 1 to 3 stray bytes at a file's end are ignored.
//  4. Whatever is pending after the last file was never confirmed and is dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/ids.h"
#include "wal/checkpoint_metadata.h"
#include "wal/wal_record.h"

namespace korvane::wal {

// Receives confirmed data records, each unit followed by its TxCommit, and Checkpoint markers
// in log order. An error stops recovery and is returned from it.
using RecordVisitor = std::function<Status(const WalRecord&)>;

// How one log file ended.
struct RecoveredFile {
    std::filesystem::path path;
    uint64_t size = 0;         // bytes in the file
    uint64_t good_length = 0;  // end of the last frame read whole; size when the file is clean
    bool damaged = false;      // reading stopped at a bad frame
};

struct RecoveryReport {
    std::optional<CheckpointMetadata> checkpoint;
    std::vector<RecoveredFile> files;  // in reading order
    uint64_t records_read = 0;         // every frame decoded, markers included
    uint64_t records_replayed = 0;     // confirmed data records handed to the visitor
    uint64_t units_confirmed = 0;      // TxCommit markers read
    std::optional<NodeId> max_node_id;  // largest node created by a confirmed record
    std::optional<EdgeId> max_edge_id;  // largest edge created by a confirmed record
    std::optional<TxId> max_tx_id;      // largest transaction named by any marker
    // The log ends in data records that no marker closed (or in a damaged frame): a writer must
    // close them with a TxAbort before it appends anything.
    bool unfinished_unit = false;
};

// Recovers `wal_dir` (a directory that does not exist yields an empty report). Errors: Io when
// checkpoint.meta or a log file exists but cannot be read; Serialization when checkpoint.meta is
// too short; the visitor's error.
Result<RecoveryReport> recover(const std::filesystem::path& wal_dir, const RecordVisitor& visit);

}  // namespace korvane::wal
