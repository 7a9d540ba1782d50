// KeptResult: one result derived from a compact graph, kept with the graph for later calls.
// Readers of the same graph may run at once, so the pointer is read and replaced under a lock;
// copying the graph copies the pointer (the result itself is shared and never changed).
#pragma once

#include <memory>
#include <mutex>

namespace korvane::algo {

template <typename T>
class KeptResult {
public:
    KeptResult() = default;
    KeptResult(const KeptResult& other) : value_(other.get()) {}
    KeptResult& operator=(const KeptResult& other) {
        if (this != &other) set(other.get());
        return *this;
    }

    std::shared_ptr<const T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::shared_ptr<const T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

}  // namespace korvane::algo
