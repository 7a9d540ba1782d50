// LogFile: one open log file that frames are appended to through a shared memory mapping.
//
// Appending copies the bytes into the mapping, so they belong to the operating system as soon
// as the copy ends: a crash of the process (kill -9, a segfault elsewhere) never loses them,
// and no system call is made per unit. Space is reserved ahead in chunks (fallocate), so a
// full disk is an error when a chunk is reserved, never a fault on a later copy. The file
// therefore ends in zero bytes past the last frame; recovery reads them as the end, and
// closing the file cuts them off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace korvane::wal {

// Space reserved in the file at a time.
inline constexpr uint64_t kLogChunkSize = 1 << 20;
// Bytes past the frames fetched into the cache after each append.
inline constexpr uint64_t kPrefetchedTail = 256;
// Filled pages are dropped from this process's mapping this many bytes at a time.
inline constexpr uint64_t kReleasedSpan = 16 << 10;

class LogFile {
public:
    // Opens (creating when missing, permission bits 0666 before the umask, never through a
    // symbolic link) the file for `sequence` in `dir`; appending continues at its end. An empty
    // file gets the log header (wal_frame.h) with its first frames.
    static Result<LogFile> open(const std::filesystem::path& dir, uint64_t sequence);

    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    // Unmaps, cuts the reserved zero bytes off (errors ignored) and closes, without forcing
    // anything to disk.
    ~LogFile();

    const std::filesystem::path& path() const { return path_; }
    uint64_t sequence() const { return sequence_; }
    // Bytes of the header and frames in the file (the reserved space after them not counted).
    uint64_t size() const { return size_; }
    // A file without the header, written before it existed: never to be appended to.
    bool is_headerless() const { return !headed_; }

    // Appends `bytes` after the frames. Fails (Io) only when space cannot be reserved; then
    // nothing was appended.
    Status append(std::string_view bytes);
    // Appends whole frames (as append_frame makes them), their CRCs chained to the file's.
    Status append_frames(std::string& frames);
    // Forces everything appended to disk (fdatasync).
    Status sync();
    // A second descriptor of the file, for a sync made without holding the writer's lock;
    // -1 on failure. The caller closes it.
    int duplicate_fd() const;
    // Cuts the frames back to `length` bytes (at most size()); a cut into the header empties
    // the file.
    Status truncate(uint64_t length);

private:
    LogFile(int fd, std::filesystem::path path, uint64_t sequence, uint64_t size, bool headed);
    Status reserve(uint64_t needed);
    void prefetch_tail() const;
    void release_filled_pages();
    void close_file() noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
    uint64_t sequence_ = 0;
    bool headed_ = true;
    uint64_t size_ = 0;      // bytes of the header and frames
    uint64_t capacity_ = 0;  // bytes mapped and reserved in the file
    uint64_t released_ = 0;  // bytes from the start no longer mapped into this process
    char* map_ = nullptr;
};

}  // namespace korvane::wal
