// Encoding and atomic replacement of "checkpoint.meta".
#include "wal/checkpoint_metadata.h"

#include "wal/byte_codec.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"

namespace korvane::wal {

std::string encode_checkpoint_metadata(const CheckpointMetadata& meta) {
    std::string out;
    ByteWriter w(out);
    // This field order is the order decode_checkpoint_metadata reads them back in; changing one
    // means changing both.
    w.put_unsigned(meta.epoch.value);
    w.put_unsigned(meta.log_sequence);
    w.put_unsigned(meta.timestamp_ms);
    w.put_unsigned(meta.tx_id.value);
    return out;
}

Result<CheckpointMetadata> decode_checkpoint_metadata(std::string_view bytes) {
    ByteReader r(bytes);
    uint64_t fields[4];
    // A missing or malformed field fails the whole decode, and bytes after the fourth field are
    // never looked at.
    for (uint64_t& field : fields) {
        auto v = r.unsigned_int();
        if (!v) return fail(v.error());
        field = *v;
    }
    return CheckpointMetadata{EpochId(fields[0]), fields[1], fields[2], TxId(fields[3])};
}

Result<std::optional<CheckpointMetadata>> read_checkpoint_metadata(
    const std::filesystem::path& wal_dir) {
    const auto path = wal_dir / kCheckpointFileName;
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined takes the early
    // return below instead of raising an exception.
    auto status = std::filesystem::status(path, ec);
    // Absent (or not even statable): recovery runs without it.
    if (ec || status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(bytes.error());
    auto meta = decode_checkpoint_metadata(*bytes);
    if (!meta) return fail(meta.error());
    return std::optional<CheckpointMetadata>(*meta);
}

Status write_checkpoint_metadata(const std::filesystem::path& wal_dir,
                                 const CheckpointMetadata& meta) {
    // The temporary file sits in the same directory, so the rename inside replace_file stays
    // within one file system.
    return replace_file(wal_dir / kCheckpointFileName, wal_dir / kCheckpointTempName,
                        encode_checkpoint_metadata(meta));
}

}  // namespace korvane::wal
