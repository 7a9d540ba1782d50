// BatchSyncer: the thread that forces the active log file to disk in batches, so that appends
// never wait for the disk.
//
// It has its own lock and its own descriptor of the file, and never takes the writer's lock: a
// writer that took a lock the syncer also held would now and then find it busy and sleep, and
// waking a sleeping thread costs far more than the append it delays. The writer hands it work
// through two flags: an append marks the file pending (synced within an interval at the
// latest), a full batch asks for a sync now.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/error.h"
#include "wal/log_file.h"

namespace korvane::wal {

class BatchSyncer {
public:
    // `spacing` is the pause after each sync: the appends of a fast writer meanwhile share the
    // next one.
    BatchSyncer(std::chrono::milliseconds interval, std::chrono::milliseconds spacing);
    // Stops the thread (a sync in progress finishes first) and closes its descriptor.
    ~BatchSyncer();
    BatchSyncer(const BatchSyncer&) = delete;
    BatchSyncer& operator=(const BatchSyncer&) = delete;

    // Syncs `file` from now on; nullptr: nothing. A descriptor that cannot be duplicated is an
    // error reported by take_error().
    void follow(const LogFile* file);
    // Bytes reached the file: they are forced to disk within an interval.
    void note_appended() { pending_.store(true, std::memory_order_release); }
    // A batch is full: a sync starts as soon as the spacing allows.
    void request();
    // The error of a failed sync, once; the next append reports it, so that its caller learns
    // that the log is not durable.
    std::optional<Error> take_error();

private:
    void loop();
    void sync_once(std::unique_lock<std::mutex>& lock);

    const std::chrono::milliseconds interval_;
    const std::chrono::milliseconds spacing_;
    std::atomic<bool> pending_ = false;
    std::atomic<bool> failed_ = false;
    std::mutex mutex_;  // guards the members below
    std::condition_variable wanted_;
    int fd_ = -1;  // our own descriptor of the followed file
    std::filesystem::path path_;
    bool requested_ = false;
    bool stopping_ = false;
    std::optional<Error> error_;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace korvane::wal
