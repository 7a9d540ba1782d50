// Thin POSIX file helpers for the log: whole-file reads, full writes, forced syncs. Every
// failure comes back as an Io error naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace korvane::wal {

// "I/O error: {system text}: \"{path}\""
Error io_error(int errno_value, const std::filesystem::path& path);
Error io_error(std::error_code ec, const std::filesystem::path& path);

Result<std::string> read_whole_file(const std::filesystem::path& path);
// Writes all of `bytes`, retrying short writes and interrupted calls.
Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path);
// fdatasync, retried when interrupted by a signal.
Status sync_fd(int fd, const std::filesystem::path& path);
// Forces a directory entry change (creation, rename) to disk.
Status sync_directory(const std::filesystem::path& dir);
// Creates `dir` and its missing parents.
Status create_directory_tree(const std::filesystem::path& dir);

}  // namespace korvane::wal
