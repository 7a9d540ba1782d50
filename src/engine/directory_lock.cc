/*
 * Holds an advisory flock on the file LOCK inside a database directory for as long as a
 * DirectoryLock owns the descriptor. Exclusive mode creates the directory and the lock file, and
 * it fails with a readable message when the location cannot be written. Shared mode opens the file
 * read-only and creates it only when it is missing. The lock is taken with LOCK_NB, so a
 * conflicting holder gives an "already open" error at once instead of a wait. A descriptor of -1
 * marks an object holding no lock, and moves hand the descriptor over so only one object closes
 * it.
 */
#include "engine/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "wal/file_io.h"

namespace korvane {
namespace {

bool cannot_write_there(int err) { return err == EROFS || err == EACCES || err == EPERM; }

Error already_open(const std::filesystem::path& dir) {
    return Error::io("Database directory is already open: \"" + dir.string() + "\"");
}

Result<int> open_shared(const std::filesystem::path& file) {
    auto fd = wal::open_file(file, O_RDONLY | O_NOFOLLOW);
    // An existing file, or any failure other than a missing file, is returned as is; only ENOENT
    // goes on to create the file.
    if (fd || errno != ENOENT) return fd;
    fd = wal::open_file(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    if (!fd && cannot_write_there(errno)) return -1;  // nobody can write there either
    return fd;
}

}  // namespace

Result<DirectoryLock> DirectoryLock::acquire(const std::filesystem::path& dir, Mode mode) {
    const std::filesystem::path file = dir / "LOCK";
    Result<int> fd;
    if (mode == Mode::Exclusive) {
        if (auto st = wal::create_directory_tree(dir); !st) return fail(st.error());
        fd = wal::open_file(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
        if (!fd && cannot_write_there(errno)) {
            return fail(Error::io("Database directory is not writable: \"" + dir.string() +
                                  "\" (open it read-only to read it)"));
        }
    } else {
        fd = open_shared(file);
    }
    if (!fd) return fail(fd.error());
    // Only open_shared yields -1, for a directory it cannot write; that database is then read with
    // no lock held.
    if (*fd < 0) return DirectoryLock(-1);
    const int how = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    // A descriptor that got no lock is closed before returning, so a refused acquire leaves
    // nothing open.
    if (::flock(*fd, how | LOCK_NB) != 0) {
        ::close(*fd);
        return fail(already_open(dir));
    }
    return DirectoryLock(*fd);
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the descriptor releases the lock; so does the end of the process, however it ends.
DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace korvane
