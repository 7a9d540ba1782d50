// Thin POSIX file helpers for the log.
#include "wal/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvane::wal {

Error io_error(int errno_value, const std::filesystem::path& path) {
    return io_error(std::error_code(errno_value, std::generic_category()), path);
}

Error io_error(std::error_code ec, const std::filesystem::path& path) {
    return Error::io(ec.message() + ": \"" + path.string() + "\"");
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(io_error(errno, path));
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail(io_error(err, path));
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(io_error(errno, path));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Status sync_fd(int fd, const std::filesystem::path& path) {
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) return fail(io_error(errno, path));
    }
    return {};
}

Status sync_directory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(io_error(errno, dir));
    Status st = sync_fd(fd, dir);
    ::close(fd);
    return st;
}

Status create_directory_tree(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(io_error(ec, dir));
    return {};
}

}  // namespace korvane::wal
