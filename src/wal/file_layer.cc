// FileLayer: POSIX pass-through and the installed layer.
#include "wal/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace korvane::wal {
namespace {

FileLayer& posix_layer() {
    static FileLayer layer;
    return layer;
}

FileLayer* installed = nullptr;

}  // namespace

int FileLayer::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileLayer::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileLayer::sync(int fd) { return ::fdatasync(fd); }
int FileLayer::truncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileLayer::allocate(int fd, off_t offset, off_t length) {
    return ::posix_fallocate(fd, offset, length);
}
int FileLayer::rename(const char* from, const char* to) { return std::rename(from, to); }
int FileLayer::unlink(const char* path) { return ::unlink(path); }
int FileLayer::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

FileLayer& file_layer() { return installed ? *installed : posix_layer(); }

FileLayer* install_file_layer(FileLayer* layer) {
    FileLayer* previous = installed;
    installed = layer;
    return previous;
}

}  // namespace korvane::wal
