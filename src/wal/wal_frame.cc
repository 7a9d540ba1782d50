// Record frames: length, payload, CRC-32.
#include "wal/wal_frame.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "wal/byte_codec.h"
#include "wal/record_codec.h"

namespace korvane::wal {

uint32_t crc32_of(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

Status append_frame(const WalRecord& record, std::string& out) {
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
    std::memcpy(out.data() + start, &length, 4);
    w.put_fixed32(crc32_of(std::string_view(out).substr(start + 4, payload_size)));
    return {};
}

Result<std::optional<WalRecord>> FrameReader::next() {
    const size_t left = file_.size() - pos_;
    if (left < 4) return std::nullopt;
    const uint64_t length = load_fixed32(file_.data() + pos_);
    // Space reserved by the writer and never filled: zero bytes to the end are the end.
    if (length == 0 && file_.find_first_not_of('\0', pos_) == std::string_view::npos) {
        return std::nullopt;
    }
    if (left - 4 < length + 4) {
        return fail(Error::io("unexpected end of file inside a log frame"));
    }
    std::string_view payload = file_.substr(pos_ + 4, length);
    const uint32_t stored_crc = load_fixed32(payload.data() + length);
    if (crc32_of(payload) != stored_crc) {
        return fail(Error::storage({StorageError::Kind::Corruption, "WAL checksum mismatch"}));
    }
    auto record = decode_record(payload);
    if (!record) return fail(record.error());
    pos_ += 4 + length + 4;
    return std::optional<WalRecord>(std::move(*record));
}

bool intact_frame_from(std::string_view file, size_t from) {
    for (size_t pos = from; pos + kFrameOverhead < file.size(); ++pos) {
        const uint64_t length = load_fixed32(file.data() + pos);
        // An empty payload holds no record; zero-filled space must never pass for a frame.
        if (length == 0 || length > file.size() - pos - kFrameOverhead) continue;
        std::string_view payload = file.substr(pos + 4, length);
        if (crc32_of(payload) != load_fixed32(payload.data() + length)) continue;
        if (decode_record(payload)) return true;
    }
    return false;
}

}  // namespace korvane::wal
