// FileLayer: POSIX pass-through and the installed layer.
#include "wal/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace korvane::wal {
namespace {

// A function-local static, built on first use, so the default layer exists before any call reaches
// it; file_layer falls back to it whenever nothing is installed.
FileLayer& posix_layer() {
    static FileLayer layer;
    return layer;
}

// Atomic: the log's sync thread may reach the layer while a test installs another.
std::atomic<FileLayer*> installed = nullptr;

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

// The acquire load pairs with the acq_rel exchange in install_file_layer, so a thread that sees a
// newly installed layer also sees it fully constructed. A null pointer means POSIX.
FileLayer& file_layer() {
    FileLayer* layer = installed.load(std::memory_order_acquire);
    return layer ? *layer : posix_layer();
}

FileLayer* install_file_layer(FileLayer* layer) {
    return installed.exchange(layer, std::memory_order_acq_rel);
}

}  // namespace korvane::wal
