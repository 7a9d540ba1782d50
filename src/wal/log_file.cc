// LogFile: appending frames to one log file through a shared mapping.
#include "wal/log_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "wal/file_io.h"
#include "wal/file_layer.h"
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
    return LogFile(fd, std::move(path), sequence, static_cast<uint64_t>(st.st_size));
}

LogFile::LogFile(int fd, std::filesystem::path path, uint64_t sequence, uint64_t size)
    : fd_(fd), path_(std::move(path)), sequence_(sequence), size_(size) {}

LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      sequence_(other.sequence_),
      size_(other.size_),
      capacity_(std::exchange(other.capacity_, 0)),
      map_(std::exchange(other.map_, nullptr)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close_file();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        sequence_ = other.sequence_;
        size_ = other.size_;
        capacity_ = std::exchange(other.capacity_, 0);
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
    return {};
}

Status LogFile::sync() { return sync_fd(fd_, path_); }

int LogFile::duplicate_fd() const { return ::dup(fd_); }

Status LogFile::truncate(uint64_t length) {
    if (length >= size_) return {};
    if (map_) {
        // Within the mapping the bytes become the zero tail again.
        std::memset(map_ + length, 0, size_ - length);
    } else if (auto st = truncate_fd(fd_, length, path_); !st) {
        return st;
    }
    size_ = length;
    return {};
}

}  // namespace korvane::wal
