// CheckpointMetadata: the content of "checkpoint.meta" in the log directory: four numbers in the
// unsigned variable-length form, back to back, with no frame and no checksum.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/ids.h"

namespace korvane::wal {

struct CheckpointMetadata {
    EpochId epoch;
    uint64_t log_sequence = 0;  // the log file sequence current when the checkpoint was taken
    uint64_t timestamp_ms = 0;  // wall clock, milliseconds since 1970-01-01 UTC
    TxId tx_id;
    bool operator==(const CheckpointMetadata&) const = default;
};

std::string encode_checkpoint_metadata(const CheckpointMetadata& meta);

// Bytes after the four numbers are ignored. Fails with Serialization when they are missing.
Result<CheckpointMetadata> decode_checkpoint_metadata(std::string_view bytes);

// Nothing when `wal_dir`/checkpoint.meta does not exist; Io when it cannot be read.
Result<std::optional<CheckpointMetadata>> read_checkpoint_metadata(
    const std::filesystem::path& wal_dir);

// Replaces `wal_dir`/checkpoint.meta atomically: writes a temporary file, forces it to disk,
// renames it over the old one and forces the directory. On failure the old file stays.
Status write_checkpoint_metadata(const std::filesystem::path& wal_dir,
                                 const CheckpointMetadata& meta);

}  // namespace korvane::wal
