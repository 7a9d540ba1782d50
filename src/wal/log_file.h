// LogFile: one open log file that frames are appended to, with a write queue in memory.
//
// Bytes reach the file only in whole calls of `write_through`, or `flush` of the queue, so
// the file holds a prefix of the appended byte stream. `size()` counts queued bytes too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace korvane::wal {

// Bytes gathered in memory before they are written to the file.
inline constexpr size_t kWriteBufferSize = 64 * 1024;

class LogFile {
public:
    // Opens (creating when missing, permission bits 0666 before the umask) the file for
    // `sequence` in `dir`, for appending. Nothing is ever truncated here.
    static Result<LogFile> open(const std::filesystem::path& dir, uint64_t sequence);

    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    // Flushes the queue (errors ignored) without forcing it to disk, and closes the file.
    ~LogFile();

    const std::filesystem::path& path() const { return path_; }
    uint64_t sequence() const { return sequence_; }
    uint64_t size() const { return written_ + queue_.size(); }
    uint64_t queued() const { return queue_.size(); }

    // Queues bytes; the caller flushes when the queue would exceed kWriteBufferSize.
    void enqueue(std::string_view bytes) { queue_.append(bytes); }
    // Writes the queue. On failure the bytes not yet written stay queued for the next try.
    Status flush();
    // Writes `bytes` directly after the queue (which must be empty). On failure the file may
    // hold part of them: use `truncate` to cut it back to `size()` from before the call.
    Status write_through(std::string_view bytes);
    // Forces everything written to disk (fdatasync).
    Status sync();
    // A second descriptor of the file, for a sync made without holding the writer's lock;
    // -1 on failure. The caller closes it.
    int duplicate_fd() const;
    // Cuts the file back to `length` bytes (at most the bytes written); drops nothing queued.
    Status truncate(uint64_t length);

private:
    LogFile(int fd, std::filesystem::path path, uint64_t sequence, uint64_t size);
    void close_fd() noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
    uint64_t sequence_ = 0;
    uint64_t written_ = 0;  // bytes in the file itself
    std::string queue_;     // bytes appended but not yet written
};

}  // namespace korvane::wal
