// Encoding and atomic replacement of "checkpoint.meta".
#include "wal/checkpoint_metadata.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "wal/byte_codec.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"

namespace korvane::wal {

std::string encode_checkpoint_metadata(const CheckpointMetadata& meta) {
    std::string out;
    ByteWriter w(out);
    w.put_unsigned(meta.epoch.value);
    w.put_unsigned(meta.log_sequence);
    w.put_unsigned(meta.timestamp_ms);
    w.put_unsigned(meta.tx_id.value);
    return out;
}

Result<CheckpointMetadata> decode_checkpoint_metadata(std::string_view bytes) {
    ByteReader r(bytes);
    uint64_t fields[4];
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
    const auto tmp = wal_dir / kCheckpointTempName;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(io_error(errno, tmp));
    Status st = write_all(fd, encode_checkpoint_metadata(meta), tmp);
    if (st) st = sync_fd(fd, tmp);
    if (::close(fd) != 0 && st) st = fail(io_error(errno, tmp));
    if (!st) return st;
    std::error_code ec;
    std::filesystem::rename(tmp, wal_dir / kCheckpointFileName, ec);
    if (ec) return fail(io_error(ec, wal_dir / kCheckpointFileName));
    return sync_directory(wal_dir);
}

}  // namespace korvane::wal
