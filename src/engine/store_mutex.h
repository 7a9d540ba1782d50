// StoreMutex: the reader-writer lock that guards the store, with a gate in front of it that
// stays closed while the store is being loaded in the background.
//
// Every read and write of the store holds this lock, so holding it also means the load has
// ended: locking waits for that first (one atomic load once the gate is open). The loading
// thread itself never locks. Non-blocking attempts fail while the gate is closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "common/error.h"

namespace korvane {

class StoreMutex {
public:
    void lock() { wait_loaded(); mutex_.lock(); }
    bool try_lock() { return loaded() && mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }
    void lock_shared() { wait_loaded(); mutex_.lock_shared(); }
    bool try_lock_shared() { return loaded() && mutex_.try_lock_shared(); }
    void unlock_shared() { mutex_.unlock_shared(); }

    // Closes the gate: once, before anyone else can lock (so the outcome, once set, is final).
    void begin_loading() { loaded_.store(false, std::memory_order_release); }
    // Opens the gate for good with the load's outcome.
    void finish_loading(Status outcome) {
        {
            std::lock_guard guard(gate_mutex_);
            outcome_ = std::move(outcome);
            loaded_.store(true, std::memory_order_release);
        }
        gate_open_.notify_all();
    }
    bool loaded() const { return loaded_.load(std::memory_order_acquire); }
    // Waits for the load to end; its outcome (success when nothing was loaded in the background).
    // Read without the gate's mutex: every call of the database asks, and the outcome is
    // written once, before the gate opens (release), and never again.
    Status load_outcome() const {
        wait_loaded();
        return outcome_;
    }

private:
    void wait_loaded() const {
        if (loaded()) return;
        std::unique_lock guard(gate_mutex_);
        gate_open_.wait(guard, [this] { return loaded(); });
    }

    std::shared_mutex mutex_;
    std::atomic<bool> loaded_{true};
    mutable std::mutex gate_mutex_;
    mutable std::condition_variable gate_open_;
    Status outcome_;
};

}  // namespace korvane
