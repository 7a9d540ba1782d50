// EdgeList: the edge ids of one node's adjacency in one direction, sixteen bytes plus a heap
// array that grows by half. The neighbour and type of each edge are read from its record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "common/ids.h"

namespace korvane {

class EdgeList {
public:
    EdgeList() = default;
    EdgeList(const EdgeList&) = delete;
    EdgeList& operator=(const EdgeList&) = delete;
    EdgeList(EdgeList&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    EdgeList& operator=(EdgeList&& o) noexcept {
        if (this != &o) {
            delete[] data_;
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
        }
        return *this;
    }
    ~EdgeList() { delete[] data_; }

    std::span<const EdgeId> ids() const { return {data_, size_}; }
    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    EdgeId back() const { return data_[size_ - 1]; }

    void push_back(EdgeId id) {
        if (size_ == capacity_) grow();
        data_[size_++] = id;
    }
    // Makes room for `extra` more ids at once (bulk loads know a node's degree up front).
    void reserve_more(uint32_t extra) {
        if (capacity_ - size_ < extra) grow_to(size_ + extra);
    }
    // Grows the list by `n` entries and returns them for the caller to fill (bulk loads).
    std::span<EdgeId> extend(uint32_t n) {
        reserve_more(n);
        size_ += n;
        return {data_ + size_ - n, n};
    }
    // Removes every entry of id, keeping the order of the rest.
    void erase(EdgeId id) {
        EdgeId* end = std::remove(data_, data_ + size_, id);
        size_ = static_cast<uint32_t>(end - data_);
    }

private:
    void grow() { grow_to(capacity_ < 4 ? capacity_ + 2 : capacity_ + capacity_ / 2); }
    void grow_to(uint32_t capacity) {
        auto* grown = new EdgeId[capacity];
        if (size_) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(EdgeId));
        delete[] data_;
        data_ = grown;
        capacity_ = capacity;
    }

    EdgeId* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace korvane
