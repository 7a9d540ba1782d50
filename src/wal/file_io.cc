// File helpers for the log and the snapshots.
#include "wal/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "wal/file_layer.h"

namespace korvane::wal {

Error io_error(int errno_value, const std::filesystem::path& path) {
    return io_error(std::error_code(errno_value, std::generic_category()), path);
}

Error io_error(std::error_code ec, const std::filesystem::path& path) {
    return Error::io(ec.message() + ": \"" + path.string() + "\"");
}

Result<int> open_file(const std::filesystem::path& path, int flags, int mode) {
    int fd;
    do {
        // O_CLOEXEC is added to every open so the descriptor is not inherited by a program started
        // with exec; an interrupted open is retried.
        fd = file_layer().open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(io_error(errno, path));
    return fd;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    auto fd = open_file(path, O_RDONLY);
    if (!fd) return fail(fd.error());
    std::string bytes;
    struct stat st {};
    // The size from fstat only presizes the buffer; the loop still reads until end of file, and a
    // failed fstat just starts with an empty buffer.
    if (::fstat(*fd, &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
    size_t filled = 0;
    for (;;) {
        // Growing by 64 KiB when full is also how the end is found: a 10-byte file fills 10 bytes,
        // grows to 65546, the next read returns 0 and the size is cut back to 10.
        if (filled == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
        ssize_t n = ::read(*fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(*fd);
            return fail(io_error(err, path));
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(*fd);
    bytes.resize(filled);
    return bytes;
}

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t n = file_layer().write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(io_error(errno, path));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Status sync_fd(int fd, const std::filesystem::path& path) {
    while (file_layer().sync(fd) != 0) {
        if (errno != EINTR) return fail(io_error(errno, path));
    }
    return {};
}

Status truncate_fd(int fd, uint64_t length, const std::filesystem::path& path) {
    while (file_layer().truncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return fail(io_error(errno, path));
    }
    return {};
}

Status sync_directory(const std::filesystem::path& dir) {
    auto fd = open_file(dir, O_RDONLY | O_DIRECTORY);
    if (!fd) return fail(fd.error());
    Status st = sync_fd(*fd, dir);
    ::close(*fd);
    return st;
}

Status create_directory_tree(const std::filesystem::path& dir) {
    // Missing directories, outermost first.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = dir.lexically_normal();
    if (!at.has_filename()) at = at.parent_path();
    std::error_code ec;
    // Walks upward until an existing directory: for data/wal with only data present, missing holds
    // data/wal; with neither present, it holds data/wal then data.
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    // A failure part way removes what this call made: a refused path leaves nothing behind.
    std::vector<std::filesystem::path> made;
    auto undo = [&made](Error error) {
        // Removed innermost first, since rmdir removes only empty directories.
        for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
        return fail(std::move(error));
    };
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (file_layer().mkdir(it->c_str(), 0777) == 0) {
            made.push_back(*it);
        } else if (errno != EEXIST) {
            return undo(io_error(errno, *it));
        }
        // Each new entry is made durable by syncing its parent; a relative top-level name such as
        // data has an empty parent, so the current directory is synced.
        const auto parent = it->has_parent_path() ? it->parent_path() : std::filesystem::path(".");
        if (auto st = sync_directory(parent); !st) return undo(st.error());
    }
    // Catches a path that exists but is not a directory, as when mkdir reported EEXIST for a
    // regular file.
    if (!std::filesystem::is_directory(dir, ec)) {
        return fail(io_error(ec ? ec : std::make_error_code(std::errc::not_a_directory), dir));
    }
    return {};
}

Status rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (file_layer().rename(from.c_str(), to.c_str()) != 0) return fail(io_error(errno, to));
    return {};
}

Status remove_file(const std::filesystem::path& path) {
    // A file that is already gone counts as removed, so removing twice succeeds.
    if (file_layer().unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(io_error(errno, path));
    }
    return {};
}

Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp,
                    std::string_view bytes) {
    // O_TRUNC drops whatever an earlier attempt left in the temporary file, and O_NOFOLLOW refuses
    // a symbolic link at that name.
    auto fd = open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (!fd) return fail(fd.error());
    Status st = write_all(*fd, bytes, temp);
    if (st) st = sync_fd(*fd, temp);
    // A close error is recorded only when every earlier step succeeded, so the first failure is
    // the one returned.
    if (::close(*fd) != 0 && st) st = fail(io_error(errno, temp));
    // Syncing before the rename means that after a crash the final name never refers to a partly
    // written file; syncing the directory afterwards makes the rename itself durable.
    if (st) st = rename_file(temp, path);
    if (!st) return st;
    return sync_directory(path.parent_path());
}

}  // namespace korvane::wal
