// LogFile: appending frames to one log file through a shared mapping.
#include "wal/log_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "wal/file_io.h"
#include "wal/byte_codec.h"
#include "wal/file_layer.h"
#include "wal/wal_frame.h"
#include "wal/wal_files.h"

namespace korvane::wal {

Result<LogFile> LogFile::open(const std::filesystem::path& dir, uint64_t sequence) {
    auto path = dir / log_file_name(sequence);
    // Never through a symbolic link: appending must land in the log folder itself.
    auto opened = open_file(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (!opened) return fail(opened.error());
    const int fd = *opened;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail(io_error(err, path));
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    char start[kLogHeaderSize] = {};
    const bool headed =
        size == 0 || (::pread(fd, start, sizeof start, 0) >= 4 &&
                      has_log_header(std::string_view(start, sizeof start)));
    return LogFile(fd, std::move(path), sequence, size, headed);
}

LogFile::LogFile(int fd, std::filesystem::path path, uint64_t sequence, uint64_t size,
                 bool headed)
    : fd_(fd), path_(std::move(path)), sequence_(sequence), headed_(headed), size_(size) {}

LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      sequence_(other.sequence_),
      headed_(other.headed_),
      size_(other.size_),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(other.released_),
      map_(std::exchange(other.map_, nullptr)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close_file();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        sequence_ = other.sequence_;
        headed_ = other.headed_;
        size_ = other.size_;
        capacity_ = std::exchange(other.capacity_, 0);
        released_ = other.released_;
        map_ = std::exchange(other.map_, nullptr);
    }
    return *this;
}

LogFile::~LogFile() { close_file(); }

void LogFile::close_file() noexcept {
    if (map_) ::munmap(map_, capacity_);
    map_ = nullptr;
    if (fd_ < 0) return;
    if (capacity_ > size_) (void)file_layer().truncate(fd_, static_cast<off_t>(size_));
    ::close(fd_);
    fd_ = -1;
}

// Grows the reserved space and the mapping to hold `needed` bytes. The file is never smaller
// than the mapping, so no copy can touch a page beyond its end.
Status LogFile::reserve(uint64_t needed) {
    if (needed <= capacity_) return {};
    const uint64_t from = std::max(capacity_, size_);
    const uint64_t grown = (needed + kLogChunkSize - 1) / kLogChunkSize * kLogChunkSize;
    if (grown > from) {
        int err = file_layer().allocate(fd_, static_cast<off_t>(from),
                                        static_cast<off_t>(grown - from));
        if (err != 0) return fail(io_error(err, path_));
    }
    void* mapped = map_ ? ::mremap(map_, capacity_, grown, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) return fail(io_error(errno, path_));
    map_ = static_cast<char*>(mapped);
    capacity_ = grown;
    return {};
}

Status LogFile::append(std::string_view bytes) {
    if (auto st = reserve(size_ + bytes.size()); !st) return st;
    std::memcpy(map_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    release_filled_pages();
    prefetch_tail();
    return {};
}

// Drops the pages the frames have filled from this process's page tables, a span at a time;
// the page cache keeps them, dirty, for the next sync. A sync must write-protect every page
// still mapped, and each of those protections interrupts the writing thread to flush its TLB:
// on a virtual machine, far more costly than the append itself. Dropping a span flushes the
// writer's own TLB once. Only advice: a failure changes nothing but the speed.
void LogFile::release_filled_pages() {
    const uint64_t filled = size_ / kReleasedSpan * kReleasedSpan;
    if (filled <= released_) return;
    (void)::madvise(map_ + released_, filled - released_, MADV_DONTNEED);
    released_ = filled;
}

// Asks for the cache lines the next units will be copied into. Those lines are rarely cached
// (the page was zeroed long before), and a copy into missing lines would otherwise stall the
// writer at its next atomic instruction; fetched now, they arrive while the caller works.
void LogFile::prefetch_tail() const {
    constexpr uint64_t kLine = 64;
    const uint64_t end = std::min(capacity_, size_ + kPrefetchedTail);
    for (uint64_t at = size_ & ~(kLine - 1); at < end; at += kLine) {
        __builtin_prefetch(map_ + at, /*write=*/1);
    }
}

Status LogFile::append_frames(std::string& frames) {
    if (!headed_) return append(frames);
    if (size_ == 0) {
        // The header goes in with the first frames: a file never appended to stays empty.
        std::string header = log_header(sequence_);
        chain_frames(frames, load_fixed32(header.data() + kLogHeaderSize - 4));
        return append(header + frames);
    }
    if (auto st = reserve(size_ + frames.size()); !st) return st;
    // The last four bytes of the file (the header's CRC or the last frame's) seed the chain.
    chain_frames(frames, load_fixed32(map_ + size_ - 4));
    return append(frames);
}

Status LogFile::sync() { return sync_fd(fd_, path_); }

int LogFile::duplicate_fd() const { return ::dup(fd_); }

Status LogFile::truncate(uint64_t length) {
    // A cut into the header empties the file; the next frames bring a fresh header.
    if (headed_ && length < kLogHeaderSize) length = 0;
    if (length < size_) {
        if (map_) {
            // Within the mapping the bytes become the zero tail again.
            std::memset(map_ + length, 0, size_ - length);
            released_ = std::min(released_, length / kReleasedSpan * kReleasedSpan);
        } else if (auto st = truncate_fd(fd_, length, path_); !st) {
            return st;
        }
        size_ = length;
    }
    return {};
}

}  // namespace korvane::wal
