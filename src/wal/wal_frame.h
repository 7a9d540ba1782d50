// Record frames and the log file header.
//
// A frame:
//   offset 0      4 bytes  payload length n (little-endian)
//   offset 4      n bytes  the encoded WalRecord
//   offset 4 + n  4 bytes  CRC-32 (zlib's) of the n payload bytes, seeded as below
//
// A log file is a header and then frames. The header:
//   offset 0      4 bytes  "KVWL"
//   offset 4      4 bytes  format version, 2
//   offset 8      8 bytes  the file's sequence
//   offset 16     4 bytes  CRC-32 of bytes 0..15
// Each frame's CRC is seeded with the four bytes before the frame: the header's CRC, then the
// previous frame's. A frame dropped, repeated or moved therefore breaks the chain at the frame
// after it, and a file renamed to another sequence fails at its header.
//
// Files without the header (version 1, written before it) are plain sequences of frames whose
// CRCs are not seeded; they are still read, and never appended to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "wal/crc32.h"
#include "wal/wal_record.h"

namespace korvane::wal {

inline constexpr size_t kFrameOverhead = 8;
inline constexpr size_t kLogHeaderSize = 20;
inline constexpr uint32_t kLogFormatVersion = 2;

// The header of the log file with this sequence.
std::string log_header(uint64_t sequence);
// True when `file` starts as a headed (version 2) log file does.
bool has_log_header(std::string_view file);

// Writes the CRCs of `frames` (whole frames, as append_frame or append_unchained_frame make
// them) as a chain that continues from `seed`, the four bytes the frames will follow in their
// file.
void chain_frames(std::string& frames, uint32_t seed);

// Appends the frame of `record` to `out`; on failure `out` is left as it was.
Status append_frame(const WalRecord& record, std::string& out);
// The same frame with its CRC field left zero, for chain_frames to fill in: the payload is
// read once, by the chaining.
Status append_unchained_frame(const WalRecord& record, std::string& out);

// Reads frames one after another from the bytes of one log file.
class FrameReader {
public:
    // A headed file must name `sequence` in its header.
    FrameReader(std::string_view file, uint64_t sequence)
        : file_(file), sequence_(sequence), chained_(has_log_header(file)) {}

    // The next record, or nothing when fewer than 4 bytes are left (the clean end of a file,
    // stray bytes included) or only zero bytes (space the writer reserved). Errors: Io when the frame is cut short, Storage(Corruption) on a
    // checksum mismatch, Serialization when the payload does not decode.
    Result<std::optional<WalRecord>> next();

    // Bytes consumed by the header and the frames returned so far: where the last good frame
    // ends.
    size_t good_length() const { return pos_; }
    // Where the frame last returned or refused starts (0 when the header was refused).
    size_t frame_offset() const { return frame_start_; }

private:
    Status read_header();

    std::string_view file_;
    uint64_t sequence_;
    bool chained_;
    size_t pos_ = 0;
    size_t frame_start_ = 0;
};

// True when a whole frame with a matching checksum (seeded or not) and a decodable record
// starts at some offset at or after `from`: what tells damage in the middle of a log from a
// torn tail.
bool intact_frame_from(std::string_view file, size_t from);

// True when an intact frame follows the damaged header or frame starting at `damaged_at`. In a
// headed file the frame right after it is also checked against the CRC the damaged one should
// carry, computed from its bytes: damage confined to a CRC field breaks the chain of the next
// frame, and must not pass for a torn tail.
bool intact_frame_after(std::string_view file, size_t damaged_at);

}  // namespace korvane::wal
