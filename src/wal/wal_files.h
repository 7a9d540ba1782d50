// Names and listing of the files in a log directory: "wal_" + sequence (at least 8 digits) +
// ".log", plus "checkpoint.meta". Sequences only grow, so sorting names orders files by writing
// order (up to sequence 99,999,999).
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

// wal_00000000.log, wal_00000012.log, wal_123456789.log
std::string log_file_name(uint64_t sequence);

// The sequence in a name "wal_<digits>.log" (a leading plus sign is accepted); nothing for
// other names, an empty or non-decimal number, or overflow.
std::optional<uint64_t> sequence_from_path(const std::filesystem::path& path);

// Files with the extension "log" in `dir`, sorted byte-wise by path. A directory that cannot be
// listed gives an empty list; unreadable entries are skipped.
std::vector<std::filesystem::path> list_log_files(const std::filesystem::path& dir);

// The largest sequence among the log files of `dir`; 0 when there is none.
uint64_t largest_sequence(const std::filesystem::path& dir);

}  // namespace korvane::wal
