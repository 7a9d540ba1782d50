// DirectoryLock: one writer or several readers per database directory. An advisory lock on the
// file "LOCK" in the database directory, held from before recovery until close: exclusive for a
// database opened for writing, shared for one opened read-only. A conflicting opening, in this
// process or another, is refused instead of writing into the same log.
#pragma once

#include <filesystem>

#include "common/error.h"

namespace korvane {

class DirectoryLock {
public:
    enum class Mode { Exclusive, Shared };

    // Exclusive: creates the directory when missing (forcing its entry to disk) and the lock
    // file. Shared: creates nothing that cannot be created; a directory where the lock file
    // can be neither opened nor created (a read-only file system) is read without a lock.
    static Result<DirectoryLock> acquire(const std::filesystem::path& dir, Mode mode);

    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

private:
    explicit DirectoryLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace korvane
