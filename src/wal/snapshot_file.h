// Snapshot files: the image of the whole committed graph that a checkpoint writes, so that
// opening reads the image plus the log after it instead of the whole history.
//
// Layout (little-endian):
//   magic "KORVSNAP" (8 bytes), format version (4 bytes)
//   blocks, each: kind (1 byte), payload length n (4 bytes), payload, CRC-32 of kind, length
//   and payload (4 bytes)
//   an end block (kind 0) whose payload is the number of blocks before it (8 bytes)
// A file is valid only whole: right magic and version, every checksum, and the end block last.
// What the blocks hold is the graph image's business (engine/graph_image.h).
//
// Writing is atomic: the blocks go to a temporary file, which is forced to disk and renamed to
// snapshot_<sequence>.kvs; then the directory is forced to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace korvane::wal {

inline constexpr char kSnapshotMagic[8] = {'K', 'O', 'R', 'V', 'S', 'N', 'A', 'P'};
inline constexpr uint32_t kSnapshotFormatVersion = 1;
inline constexpr uint8_t kSnapshotEndBlock = 0;
// Blocks are kept well below the 4-byte length limit; a payload longer than this is damage.
inline constexpr uint32_t kMaxSnapshotBlock = 1u << 30;

class SnapshotWriter {
public:
    // Starts the temporary file in `db_dir`.
    static Result<SnapshotWriter> create(const std::filesystem::path& db_dir);
    SnapshotWriter(SnapshotWriter&& other) noexcept;
    SnapshotWriter& operator=(SnapshotWriter&&) = delete;
    // Removes the temporary file unless committed.
    ~SnapshotWriter();

    // `kind` must not be kSnapshotEndBlock.
    Status add_block(uint8_t kind, std::string_view payload);
    // Writes the end block, forces the file to disk and renames it into place as the snapshot
    // covering the log files up to `sequence`. Returns the file's size in bytes.
    Result<uint64_t> commit(uint64_t sequence);

private:
    SnapshotWriter(std::filesystem::path db_dir, int fd);
    Status write(std::string_view bytes);

    std::filesystem::path db_dir_;
    int fd_ = -1;
    uint64_t blocks_ = 0;
    uint64_t size_ = 0;
    bool committed_ = false;
};

struct SnapshotBlock {
    uint8_t kind;
    std::string_view payload;
};

// The bytes of a snapshot file, read whole into memory of their own (never mapped from the
// file: what was verified is what gets used, whatever happens to the file afterwards).
class SnapshotBytes {
public:
    SnapshotBytes() = default;
    static Result<SnapshotBytes> read(const std::filesystem::path& path);
    SnapshotBytes(SnapshotBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, 0)) {}
    SnapshotBytes& operator=(SnapshotBytes&& other) noexcept;
    ~SnapshotBytes() { release(); }

    std::string_view view() const { return {data_, size_}; }

private:
    void release();
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // bytes of anonymous memory behind data_
};

// A verified snapshot file: its bytes and its blocks (views into them), end block excluded.
struct SnapshotContents {
    SnapshotBytes bytes;
    std::vector<SnapshotBlock> blocks;
};

// Reads and verifies a whole snapshot file. Errors: Io when it cannot be read;
// Storage(Corruption) naming the file and the offset of the first bad byte otherwise.
Result<SnapshotContents> read_snapshot(const std::filesystem::path& path);

}  // namespace korvane::wal
