// Checkpointer: the background checkpoint thread.
#include "engine/checkpointer.h"

#include <utility>

namespace korvane {

Checkpointer::Checkpointer(std::function<void()> run)
    : run_(std::move(run)), thread_([this] { loop(); }) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
}

void Checkpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wanted_.notify_one();
}

void Checkpointer::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stopping_ || requested_; });
        if (stopping_) return;
        requested_ = false;  // a request made while this one runs asks for the next
        lock.unlock();
        run_();
        lock.lock();
    }
}

}  // namespace korvane
