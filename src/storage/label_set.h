// LabelSet: the label ids of one node in eight bytes. One label lives inline; more move to a
// small heap array. Ids are kept in the order they were added.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace korvane {

class LabelSet {
public:
    LabelSet() = default;
    LabelSet(const LabelSet&) = delete;
    LabelSet& operator=(const LabelSet&) = delete;
    LabelSet(LabelSet&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
    LabelSet& operator=(LabelSet&& o) noexcept {
        if (this != &o) {
            clear();
            bits_ = std::exchange(o.bits_, 0);
        }
        return *this;
    }
    ~LabelSet() { clear(); }

    std::span<const uint32_t> ids() const {
        if (bits_ == 0) return {};
        if (bits_ & 1) return {reinterpret_cast<const uint32_t*>(&bits_) + kInlineSlot, 1};
        const uint32_t* heap = reinterpret_cast<const uint32_t*>(bits_);
        return {heap + 2, heap[0]};
    }
    size_t size() const { return ids().size(); }
    bool contains(uint32_t id) const {
        for (uint32_t x : ids()) {
            if (x == id) return true;
        }
        return false;
    }
    // Adds an id known to be absent, without looking (the store knows from the label's members).
    void append(uint32_t id);
    // False when absent.
    bool erase(uint32_t id);
    void clear() {
        if (bits_ != 0 && !(bits_ & 1)) delete[] reinterpret_cast<uint32_t*>(bits_);
        bits_ = 0;
    }

private:
    // Inline form: low bit set, the id in the upper 32 bits (little-endian slot 1).
    static constexpr int kInlineSlot = 1;
    void set_inline(uint32_t id) { bits_ = (uint64_t{id} << 32) | 1; }
    void set_heap(const uint32_t* ids, uint32_t count, uint32_t capacity);

    // 0: empty; low bit 1: one inline id; otherwise a heap array [count, capacity, ids...].
    uint64_t bits_ = 0;
};

inline void LabelSet::set_heap(const uint32_t* ids, uint32_t count, uint32_t capacity) {
    auto* heap = new uint32_t[capacity + 2];
    heap[0] = count;
    heap[1] = capacity;
    std::memcpy(heap + 2, ids, count * sizeof(uint32_t));
    clear();
    bits_ = reinterpret_cast<uint64_t>(heap);
}

inline void LabelSet::append(uint32_t id) {
    if (bits_ == 0) {
        set_inline(id);
        return;
    }
    if (bits_ & 1) {
        uint32_t both[2] = {static_cast<uint32_t>(bits_ >> 32), id};
        set_heap(both, 2, 4);
        return;
    }
    auto* heap = reinterpret_cast<uint32_t*>(bits_);
    if (heap[0] == heap[1]) {
        uint32_t count = heap[0];
        auto* grown = new uint32_t[count * 2 + 2];
        grown[0] = count;
        grown[1] = count * 2;
        std::memcpy(grown + 2, heap + 2, count * sizeof(uint32_t));
        delete[] heap;
        heap = grown;
        bits_ = reinterpret_cast<uint64_t>(heap);
    }
    heap[2 + heap[0]++] = id;
}

inline bool LabelSet::erase(uint32_t id) {
    if (!contains(id)) return false;
    if (bits_ & 1) {
        bits_ = 0;
        return true;
    }
    auto* heap = reinterpret_cast<uint32_t*>(bits_);
    uint32_t* ids = heap + 2;
    uint32_t count = heap[0];
    uint32_t at = 0;
    while (ids[at] != id) ++at;
    std::memmove(ids + at, ids + at + 1, (count - at - 1) * sizeof(uint32_t));
    heap[0] = --count;
    if (count == 0) clear();
    return true;
}

}  // namespace korvane
