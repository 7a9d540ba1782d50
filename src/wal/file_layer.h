// FileLayer: the system calls through which the log, the snapshots and the directory lock
// reach the disk. The default passes each call to POSIX; tests install one that fails or
// stops the process at a chosen call, to play out full disks, refused permissions and crashes.
//
// Every method follows its POSIX call: -1 (or a negative count) with errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace korvane::wal {

class FileLayer {
public:
    virtual ~FileLayer() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int sync(int fd);  // fdatasync
    virtual int truncate(int fd, off_t length);
    // Reserves disk space (posix_fallocate): 0, or the error number (not -1 and errno).
    virtual int allocate(int fd, off_t offset, off_t length);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
};

// The layer in use; the POSIX one unless a test installed another.
FileLayer& file_layer();

// Installs `layer` (nullptr restores POSIX) and returns the previous one. A layer may be
// installed while a database is open; it must then outlive every call made through it.
FileLayer* install_file_layer(FileLayer* layer);

}  // namespace korvane::wal
