// Record frames: a log file is a plain sequence of frames with no header.
//
//   offset 0      4 bytes  payload length n (little-endian)
//   offset 4      n bytes  the encoded WalRecord
//   offset 4 + n  4 bytes  CRC-32 (zlib's) of the n payload bytes
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "wal/wal_record.h"

namespace korvane::wal {

inline constexpr size_t kFrameOverhead = 8;

uint32_t crc32_of(std::string_view bytes);

// Appends the frame of `record` to `out`; on failure `out` is left as it was.
Status append_frame(const WalRecord& record, std::string& out);

// Reads frames one after another from the bytes of one log file.
class FrameReader {
public:
    explicit FrameReader(std::string_view file) : file_(file) {}

    // The next record, or nothing when fewer than 4 bytes are left (the clean end of a file,
    // stray bytes included) or only zero bytes (space the writer reserved). Errors: Io when the frame is cut short, Storage(Corruption) on a
    // checksum mismatch, Serialization when the payload does not decode.
    Result<std::optional<WalRecord>> next();

    // Bytes consumed by the frames returned so far: where the last good frame ends.
    size_t good_length() const { return pos_; }

private:
    std::string_view file_;
    size_t pos_ = 0;
};

// True when a whole frame with a matching checksum and a decodable record starts at some
// offset at or after `from`: what tells damage in the middle of a log from a torn tail.
bool intact_frame_from(std::string_view file, size_t from);

}  // namespace korvane::wal
