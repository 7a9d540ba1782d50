// LogFile: appending frames to one log file.
#include "wal/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "wal/file_io.h"
#include "wal/file_layer.h"
#include "wal/wal_files.h"

namespace korvane::wal {

Result<LogFile> LogFile::open(const std::filesystem::path& dir, uint64_t sequence) {
    auto path = dir / log_file_name(sequence);
    // Never through a symbolic link: appending must land in the log folder itself.
    auto opened = open_file(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW);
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
    : fd_(fd), path_(std::move(path)), sequence_(sequence), written_(size) {}

LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      sequence_(other.sequence_),
      written_(other.written_),
      queue_(std::move(other.queue_)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close_fd();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        sequence_ = other.sequence_;
        written_ = other.written_;
        queue_ = std::move(other.queue_);
    }
    return *this;
}

LogFile::~LogFile() { close_fd(); }

void LogFile::close_fd() noexcept {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
}

Status LogFile::flush() {
    size_t done = 0;
    Status st;
    while (done < queue_.size()) {
        ssize_t n = file_layer().write(fd_, queue_.data() + done, queue_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            st = fail(io_error(errno, path_));
            break;
        }
        done += static_cast<size_t>(n);
    }
    written_ += done;
    queue_.erase(0, done);
    return st;
}

Status LogFile::write_through(std::string_view bytes) {
    // Counted only on success: after a failure the caller truncates back to the old size.
    if (auto st = write_all(fd_, bytes, path_); !st) return st;
    written_ += bytes.size();
    return {};
}

Status LogFile::sync() { return sync_fd(fd_, path_); }

int LogFile::duplicate_fd() const { return ::dup(fd_); }

Status LogFile::truncate(uint64_t length) {
    if (auto st = truncate_fd(fd_, length, path_); !st) return st;
    written_ = length;
    return {};
}

}  // namespace korvane::wal
