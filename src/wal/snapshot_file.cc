// Snapshot files: atomic writing and verified reading of checksummed blocks.
#include "wal/snapshot_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "wal/byte_codec.h"
#include "wal/file_io.h"
#include "wal/wal_files.h"
#include "wal/crc32.h"

namespace korvane::wal {
namespace {

// The 8 magic bytes plus the 4-byte format version make a 12-byte header.
constexpr size_t kHeaderSize = sizeof kSnapshotMagic + 4;
// Each block carries one kind byte, a 4-byte length and a 4-byte CRC: 9 bytes beyond its payload.
constexpr size_t kBlockOverhead = 1 + 4 + 4;

// The CRC is computed over out before it is appended, so it covers kind, length and payload. An
// empty payload yields a 9-byte block. The uint32 cast holds because add_block caps payloads at
// kMaxSnapshotBlock and the end block is 8 bytes.
std::string block_bytes(uint8_t kind, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + kBlockOverhead);
    out.push_back(static_cast<char>(kind));
    ByteWriter w(out);
    w.put_fixed32(static_cast<uint32_t>(payload.size()));
    out.append(payload);
    w.put_fixed32(crc32_of(out));
    return out;
}

// Builds a Storage(Corruption) error naming the file and the byte offset where reading stopped.
Error damaged(const std::filesystem::path& path, uint64_t offset, std::string_view what) {
    return Error::storage({StorageError::Kind::Corruption,
                           "snapshot \"" + path.string() + "\" is damaged at offset " +
                               std::to_string(offset) + ": " + std::string(what)});
}

}  // namespace

// O_TRUNC discards a temporary file left by an earlier attempt. The writer exists before the
// header is written, so if that write fails, its destructor closes the descriptor and removes the
// temporary file.
Result<SnapshotWriter> SnapshotWriter::create(const std::filesystem::path& db_dir) {
    const auto temp = db_dir / kSnapshotTempName;
    auto fd = open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (!fd) return fail(fd.error());
    SnapshotWriter writer(db_dir, *fd);
    std::string header(kSnapshotMagic, sizeof kSnapshotMagic);
    ByteWriter(header).put_fixed32(kSnapshotFormatVersion);
    if (auto st = writer.write(header); !st) return fail(st.error());
    return writer;
}

SnapshotWriter::SnapshotWriter(std::filesystem::path db_dir, int fd)
    : db_dir_(std::move(db_dir)), fd_(fd) {}

// committed_ becomes true in the moved-from writer, and its fd becomes -1, so its destructor
// neither closes the descriptor nor removes the file the new owner is writing.
SnapshotWriter::SnapshotWriter(SnapshotWriter&& other) noexcept
    : db_dir_(std::move(other.db_dir_)),
      fd_(std::exchange(other.fd_, -1)),
      blocks_(other.blocks_),
      size_(other.size_),
      committed_(std::exchange(other.committed_, true)) {}

SnapshotWriter::~SnapshotWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) (void)remove_file(db_dir_ / kSnapshotTempName);
}

// size_ counts every byte written, header included; commit returns it as the file's size.
Status SnapshotWriter::write(std::string_view bytes) {
    if (auto st = write_all(fd_, bytes, db_dir_ / kSnapshotTempName); !st) return st;
    size_ += bytes.size();
    return {};
}

// Kind 0 is reserved for the end block that commit writes. blocks_ feeds the count stored in that
// end block.
Status SnapshotWriter::add_block(uint8_t kind, std::string_view payload) {
    if (kind == kSnapshotEndBlock || payload.size() > kMaxSnapshotBlock) {
        return fail(Error::internal("snapshot block kind or size out of range"));
    }
    ++blocks_;
    return write(block_bytes(kind, payload));
}

// The order matters. The file is forced to disk before the rename, so the final name never refers
// to unsynced bytes. committed_ is set right after the rename, because the temporary name no
// longer exists then. If the directory sync fails, the snapshot stays under its final name.
Result<uint64_t> SnapshotWriter::commit(uint64_t sequence) {
    std::string count;
    ByteWriter(count).put_fixed64(blocks_);
    if (auto st = write(block_bytes(kSnapshotEndBlock, count)); !st) return fail(st.error());
    const auto temp = db_dir_ / kSnapshotTempName;
    if (auto st = sync_fd(fd_, temp); !st) return fail(st.error());
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(io_error(errno, temp));
    if (auto st = rename_file(temp, db_dir_ / snapshot_file_name(sequence)); !st) {
        return fail(st.error());
    }
    committed_ = true;
    if (auto st = sync_directory(db_dir_); !st) return fail(st.error());
    return size_;
}

SnapshotBytes& SnapshotBytes::operator=(SnapshotBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

// munmap gets mapped_, the anonymous capacity (file size plus one), not the byte count read.
void SnapshotBytes::release() {
    if (data_) ::munmap(data_, mapped_);
    data_ = nullptr;
    size_ = mapped_ = 0;
}

// Anonymous memory populated up front takes the file in one read, without the zero-filling
// and page-by-page faults of a growing string.
Result<SnapshotBytes> SnapshotBytes::read(const std::filesystem::path& path) {
    // FdCloser closes the descriptor on every return path below.
    auto fd = open_file(path, O_RDONLY);
    if (!fd) return fail(fd.error());
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{*fd};
    struct stat st {};
    if (::fstat(*fd, &st) != 0) return fail(io_error(errno, path));
    SnapshotBytes bytes;
    // One byte more than the file: reading it back shows the file did not grow meanwhile.
    const size_t capacity = static_cast<size_t>(st.st_size) + 1;
    void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) return fail(io_error(errno, path));
    bytes.data_ = static_cast<char*>(memory);
    bytes.mapped_ = capacity;
    // Reads until end of file (n == 0) or a full buffer, retrying calls interrupted by a signal.
    while (bytes.size_ < capacity) {
        ssize_t n = ::read(*fd, bytes.data_ + bytes.size_, capacity - bytes.size_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(io_error(errno, path));
        if (n == 0) break;
        bytes.size_ += static_cast<size_t>(n);
    }
    if (bytes.size_ == capacity) return fail(damaged(path, st.st_size, "file changed while read"));
    return bytes;
}

// The bytes move into contents before parsing, so every block view points into memory the returned
// contents owns. Moving contents later keeps those views valid, because the mapped memory itself
// never moves.
Result<SnapshotContents> read_snapshot(const std::filesystem::path& path) {
    SnapshotContents contents;
    auto bytes = SnapshotBytes::read(path);
    if (!bytes) return fail(bytes.error());
    contents.bytes = std::move(*bytes);
    std::string_view all = contents.bytes.view();
    // The size check comes before memcmp, so a file shorter than the header is never read past its
    // end.
    if (all.size() < kHeaderSize || std::memcmp(all.data(), kSnapshotMagic, 8) != 0) {
        return fail(damaged(path, 0, "not a snapshot file"));
    }
    if (load_fixed32(all.data() + 8) != kSnapshotFormatVersion) {
        return fail(damaged(path, 8, "unknown format version " +
                                         std::to_string(load_fixed32(all.data() + 8))));
    }
    for (size_t pos = kHeaderSize;;) {
        // pos never exceeds all.size(): it starts at the header size, which was just checked, and
        // advances only past lengths verified to fit. So this subtraction cannot wrap.
        if (all.size() - pos < kBlockOverhead) return fail(damaged(path, pos, "file cut short"));
        const uint32_t length = load_fixed32(all.data() + pos + 1);
        // The length is compared with the bytes remaining rather than adding pos + length, so a
        // huge length cannot overflow. At pos 12 in a 30-byte file, 18 bytes remain and length may
        // be at most 9.
        if (length > all.size() - pos - kBlockOverhead) {
            return fail(damaged(path, pos, "file cut short"));
        }
        // framed holds the kind, length and payload (5 + length bytes); the stored CRC sits
        // immediately after it.
        std::string_view framed = all.substr(pos, 5 + length);
        if (crc32_of(framed) != load_fixed32(all.data() + pos + 5 + length)) {
            return fail(damaged(path, pos, "checksum mismatch"));
        }
        const auto kind = static_cast<uint8_t>(all[pos]);
        std::string_view payload = framed.substr(5);
        pos += kBlockOverhead + length;
        if (kind != kSnapshotEndBlock) {
            contents.blocks.push_back({kind, payload});
            continue;
        }
        uint64_t count = 0;
        // The end block is valid only if its payload is exactly 8 bytes, its count equals the
        // blocks read, and it ends the file. Any failure is reported at the end block's own start
        // offset.
        if (payload.size() == 8) std::memcpy(&count, payload.data(), 8);
        if (payload.size() != 8 || count != contents.blocks.size() || pos != all.size()) {
            return fail(damaged(path, pos - kBlockOverhead - length, "bad end block"));
        }
        return contents;
    }
}

}  // namespace korvane::wal
