// File helpers for the log and the snapshots, over the installed FileLayer: whole-file reads,
// full writes, forced syncs, atomic replacement. Every failure comes back as an Io error naming
// the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace korvane::wal {

// "I/O error: {system text}: \"{path}\""
Error io_error(int errno_value, const std::filesystem::path& path);
Error io_error(std::error_code ec, const std::filesystem::path& path);

// Opens through the file layer; the descriptor, or an Io error.
Result<int> open_file(const std::filesystem::path& path, int flags, int mode = 0666);
Result<std::string> read_whole_file(const std::filesystem::path& path);
// Writes all of `bytes`, retrying short writes and interrupted calls.
Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path);
// fdatasync, retried when interrupted by a signal.
Status sync_fd(int fd, const std::filesystem::path& path);
Status truncate_fd(int fd, uint64_t length, const std::filesystem::path& path);
// Forces a directory entry change (creation, rename, removal) to disk.
Status sync_directory(const std::filesystem::path& dir);
// Creates `dir` and its missing parents, and forces each new entry to disk in its parent, so a
// directory made here survives a power loss once this returns. On failure the directories it
// made are removed again.
Status create_directory_tree(const std::filesystem::path& dir);
Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Removing a file that is already gone succeeds.
Status remove_file(const std::filesystem::path& path);
// Replaces `path` with `bytes`: writes `temp` beside it, forces it to disk, renames it over
// `path` and forces the directory. On failure the old file stays.
Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp,
                    std::string_view bytes);

}  // namespace korvane::wal
