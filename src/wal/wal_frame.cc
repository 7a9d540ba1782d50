// Record frames: length, payload, CRC-32.
#include "wal/wal_frame.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <limits>

#include "wal/byte_codec.h"
#include "wal/record_codec.h"

namespace korvane::wal {

namespace {

constexpr std::string_view kLogMagic = "KVWL";

// The CRC a frame at `pos` must carry: seeded with the four bytes before it in a headed file.
uint32_t seed_at(std::string_view file, size_t pos, bool chained) {
    // The first frame after the header, at offset 20, is seeded with the header's CRC in bytes
    // 16..19, and later frames with the previous frame's CRC. Headerless files use 0.
    return chained && pos >= 4 ? load_fixed32(file.data() + pos - 4) : 0;
}

}  // namespace

std::string log_header(uint64_t sequence) {
    // Magic, version and sequence fill 16 bytes; their CRC completes the 20-byte header.
    std::string out(kLogMagic);
    ByteWriter w(out);
    w.put_fixed32(kLogFormatVersion);
    w.put_fixed64(sequence);
    w.put_fixed32(crc32_of(out));
    return out;
}

// Only the magic is looked at; version, sequence and header CRC are checked by
// FrameReader::read_header.
bool has_log_header(std::string_view file) { return file.starts_with(kLogMagic); }

void chain_frames(std::string& frames, uint32_t seed) {
    // Relies on the length fields of well-formed frames. Each frame's new CRC becomes the seed of
    // the next, and fewer than 8 trailing bytes are left alone.
    for (size_t pos = 0; pos + kFrameOverhead <= frames.size();) {
        const uint64_t length = load_fixed32(frames.data() + pos);
        const size_t crc_at = pos + 4 + length;
        seed = crc32_from(seed, std::string_view(frames).substr(pos + 4, length));
        std::memcpy(frames.data() + crc_at, &seed, 4);
        pos = crc_at + 4;
    }
}

namespace {

// The frame of `record` after `out`, its CRC field holding the payload's own CRC when
// `checksum` is set, zero otherwise; on failure `out` is left as it was.
Status append_frame_with(const WalRecord& record, std::string& out, bool checksum) {
    const size_t start = out.size();
    ByteWriter w(out);
    w.put_fixed32(0);  // length, filled in below
    if (auto st = encode_record(record, out); !st) {
        out.resize(start);
        return st;
    }
    const size_t payload_size = out.size() - start - 4;
    if (payload_size > std::numeric_limits<uint32_t>::max()) {
        out.resize(start);
        return fail(Error::serialization("record payload of 4 GiB or more"));
    }
    const auto length = static_cast<uint32_t>(payload_size);
    // The length is patched in once the payload size is known, since encoding writes straight into
    // out.
    std::memcpy(out.data() + start, &length, 4);
    // A zero here is left for chain_frames to overwrite.
    w.put_fixed32(checksum ? crc32_of(std::string_view(out).substr(start + 4, payload_size)) : 0);
    return {};
}

}  // namespace

Status append_frame(const WalRecord& record, std::string& out) {
    return append_frame_with(record, out, true);
}

Status append_unchained_frame(const WalRecord& record, std::string& out) {
    return append_frame_with(record, out, false);
}

Status FrameReader::read_header() {
    if (file_.size() < kLogHeaderSize) {
        return fail(Error::io("unexpected end of file inside a log file header"));
    }
    const std::string_view header = file_.substr(0, kLogHeaderSize);
    // The stored CRC covers bytes 0..15 and sits at offset 16.
    if (crc32_of(header.substr(0, 16)) != load_fixed32(header.data() + 16)) {
        return fail(Error::storage({StorageError::Kind::Corruption, "WAL header checksum mismatch"}));
    }
    const uint32_t version = load_fixed32(header.data() + 4);
    if (version != kLogFormatVersion) {
        return fail(Error::storage({StorageError::Kind::Corruption,
                                    "unknown log format version " + std::to_string(version)}));
    }
    uint64_t sequence = 0;
    std::memcpy(&sequence, header.data() + 8, 8);
    if (sequence != sequence_) {
        return fail(Error::storage({StorageError::Kind::Corruption,
                                    "the file holds log sequence " + std::to_string(sequence)}));
    }
    pos_ = kLogHeaderSize;
    return {};
}

Result<std::optional<WalRecord>> FrameReader::next() {
    // The header is read by the first call. A refused header leaves pos_ at 0, so good_length
    // stays 0.
    if (chained_ && pos_ == 0) {
        if (auto st = read_header(); !st) return fail(st.error());
    }
    frame_start_ = pos_;
    const size_t left = file_.size() - pos_;
    if (left < 4) return std::nullopt;
    const uint64_t length = load_fixed32(file_.data() + pos_);
    // Space reserved by the writer and never filled: zero bytes to the end are the end.
    if (length == 0 && file_.find_first_not_of('\0', pos_) == std::string_view::npos) {
        return std::nullopt;
    }
    // left is at least 4 here, so left - 4 cannot wrap. Example: 10 bytes left and length 4 give 6
    // < 8, a frame cut short.
    if (left - 4 < length + 4) {
        return fail(Error::io("unexpected end of file inside a log frame"));
    }
    std::string_view payload = file_.substr(pos_ + 4, length);
    const uint32_t stored_crc = load_fixed32(payload.data() + length);
    if (crc32_from(seed_at(file_, pos_, chained_), payload) != stored_crc) {
        return fail(Error::storage({StorageError::Kind::Corruption, "WAL checksum mismatch"}));
    }
    auto record = decode_record(payload);
    if (!record) return fail(record.error());
    // pos_ advances only after the CRC check and decode succeed, so good_length ends at the last
    // good frame.
    pos_ += 4 + length + 4;
    return std::optional<WalRecord>(std::move(*record));
}

bool intact_frame_from(std::string_view file, size_t from) {
    // Tries every byte offset, since frame boundaries after damage are unknown.
    for (size_t pos = from; pos + kFrameOverhead < file.size(); ++pos) {
        const uint64_t length = load_fixed32(file.data() + pos);
        // An empty payload holds no record; zero-filled space must never pass for a frame.
        if (length == 0 || length > file.size() - pos - kFrameOverhead) continue;
        std::string_view payload = file.substr(pos + 4, length);
        const uint32_t stored = load_fixed32(payload.data() + length);
        // One pass over the payload serves both forms: a seeded CRC is the plain one combined.
        const uint32_t plain = crc32_of(payload);
        // zlib's crc32_combine with the seed as the first CRC yields the CRC continued from the
        // seed, the same value the reader computes.
        const auto seeded = static_cast<uint32_t>(crc32_combine(
            seed_at(file, pos, true), plain, static_cast<z_off_t>(length)));
        if (plain != stored && seeded != stored) continue;
        // A CRC match at an arbitrary offset can happen by chance; decoding the payload is the
        // second test.
        if (decode_record(payload)) return true;
    }
    return false;
}

namespace {

bool verifies_with(std::string_view file, size_t pos, uint32_t seed) {
    if (pos + kFrameOverhead > file.size()) return false;
    const uint64_t length = load_fixed32(file.data() + pos);
    // Same limits as intact_frame_from: an empty or overrunning frame does not verify.
    if (length == 0 || length > file.size() - pos - kFrameOverhead) return false;
    std::string_view payload = file.substr(pos + 4, length);
    return crc32_from(seed, payload) == load_fixed32(payload.data() + length) &&
           decode_record(payload).has_value();
}

}  // namespace

bool intact_frame_after(std::string_view file, size_t damaged_at) {
    if (has_log_header(file)) {
        if (damaged_at == 0 && file.size() >= kLogHeaderSize) {
            // For a damaged header, the first frame is checked against the CRC of bytes 0..15
            // recomputed from the bytes, not against the stored field.
            if (verifies_with(file, kLogHeaderSize, crc32_of(file.substr(0, 16)))) return true;
        } else if (damaged_at >= kLogHeaderSize && damaged_at + kFrameOverhead <= file.size()) {
            const uint64_t length = load_fixed32(file.data() + damaged_at);
            if (length <= file.size() - damaged_at - kFrameOverhead) {
                // This is the CRC the damaged frame should carry, computed from its own payload
                // and the four bytes before it. The next frame, at damaged_at + 8 + length, must
                // chain from it.
                const uint32_t own = crc32_from(seed_at(file, damaged_at, true),
                                                file.substr(damaged_at + 4, length));
                if (verifies_with(file, damaged_at + kFrameOverhead + length, own)) return true;
            }
        }
    }
    // Otherwise any intact frame, chained or plain, past the first byte of the damage counts.
    return intact_frame_from(file, damaged_at + 1);
}

}  // namespace korvane::wal
