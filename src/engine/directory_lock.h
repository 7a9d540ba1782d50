// DirectoryLock: one open database per directory. An exclusive advisory lock on the file
// "LOCK" in the database directory, held from before recovery until close; a second opening,
// in this process or another, is refused instead of writing into the same log.
#pragma once

#include <filesystem>

#include "common/error.h"

namespace korvane {

class DirectoryLock {
public:
    // Creates the directory when missing and takes the lock.
    static Result<DirectoryLock> acquire(const std::filesystem::path& dir);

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
