// BatchSyncer: the background sync thread of the log writer.
#include "wal/batch_syncer.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "wal/file_io.h"

namespace korvane::wal {

BatchSyncer::BatchSyncer(std::chrono::milliseconds interval, std::chrono::milliseconds spacing)
    : interval_(interval), spacing_(spacing), thread_([this] { loop(); }) {}

BatchSyncer::~BatchSyncer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void BatchSyncer::follow(const LogFile* file) {
    const int fd = file ? file->duplicate_fd() : -1;
    const int dup_errno = errno;
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    path_ = file ? file->path() : std::filesystem::path();
    if (file && fd < 0 && !error_) {
        error_ = io_error(dup_errno, path_);
        failed_.store(true, std::memory_order_release);
    }
}

void BatchSyncer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wanted_.notify_one();
}

std::optional<Error> BatchSyncer::take_error() {
    if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    failed_.store(false, std::memory_order_relaxed);
    return std::exchange(error_, std::nullopt);
}

// Syncs when a batch is asked for, and when bytes have waited a whole interval without one.
void BatchSyncer::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const bool requested =
            wanted_.wait_for(lock, interval_, [this] { return stopping_ || requested_; });
        if (stopping_) return;
        requested_ = false;
        // Taken before the sync starts: bytes appended from here on wait for the next one.
        const bool pending = pending_.exchange(false, std::memory_order_acq_rel);
        if (requested || pending) sync_once(lock);
    }
}

void BatchSyncer::sync_once(std::unique_lock<std::mutex>& lock) {
    if (fd_ < 0) return;
    // A descriptor of our own: follow() may close fd_ while the sync runs unlocked.
    const int fd = ::dup(fd_);
    const int dup_errno = errno;
    const std::filesystem::path path = path_;
    lock.unlock();
    Status synced = fd >= 0 ? sync_fd(fd, path) : fail(io_error(dup_errno, path));
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(spacing_);
    lock.lock();
    if (!synced && !error_) {
        error_ = synced.error();
        failed_.store(true, std::memory_order_release);
    }
}

}  // namespace korvane::wal
