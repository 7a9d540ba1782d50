// Names and listing of the files of a database directory. The log folder "wal" holds
// "wal_" + sequence (at least 8 digits) + ".log" and "checkpoint.meta"; the database directory
// holds the snapshots "snapshot_" + sequence + ".kvs", each covering the log files up to that
// sequence. Only files whose name is exactly the one this code writes for their sequence belong
// to the log: a copy under another name is never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::wal {

inline constexpr const char* kWalDirName = "wal";
inline constexpr const char* kCheckpointFileName = "checkpoint.meta";
inline constexpr const char* kCheckpointTempName = "checkpoint.meta.tmp";
inline constexpr const char* kSnapshotTempName = "snapshot.tmp";

// wal_00000000.log, wal_00000012.log, wal_123456789.log
std::string log_file_name(uint64_t sequence);
// snapshot_00000003.kvs
std::string snapshot_file_name(uint64_t sequence);

// The sequence in a name "wal_<digits>.log" (a leading plus sign is accepted); nothing for
// other names, an empty or non-decimal number, or overflow.
std::optional<uint64_t> sequence_from_path(const std::filesystem::path& path);

// A file of the log or a snapshot, with its sequence.
struct NumberedFile {
    std::filesystem::path path;
    uint64_t sequence = 0;
};

// Files with the extension "log" in `dir`, sorted byte-wise by path. A directory that cannot be
// listed gives an empty list; unreadable entries are skipped.
std::vector<std::filesystem::path> list_log_files(const std::filesystem::path& dir);

// The log files of `dir` that carry the log's own names, by ascending sequence.
std::vector<NumberedFile> list_own_log_files(const std::filesystem::path& dir);

// The snapshots of the database directory `db_dir`, by ascending sequence.
std::vector<NumberedFile> list_snapshots(const std::filesystem::path& db_dir);

// The largest sequence among the own log files of `dir`; 0 when there is none.
uint64_t largest_sequence(const std::filesystem::path& dir);

}  // namespace korvane::wal
