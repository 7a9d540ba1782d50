// NodeBitmap: one bit per node id; the members of one label. Scans walk set bits in id order.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "common/ids.h"

namespace korvane {

class NodeBitmap {
public:
    void set(uint64_t id) {
        size_t word = id >> 6;
        if (word >= words_.size()) words_.resize(word + 1 + word / 4, 0);
        words_[word] |= uint64_t{1} << (id & 63);
    }
    void reset(uint64_t id) {
        size_t word = id >> 6;
        if (word < words_.size()) words_[word] &= ~(uint64_t{1} << (id & 63));
    }
    bool test(uint64_t id) const {
        size_t word = id >> 6;
        return word < words_.size() && (words_[word] >> (id & 63)) & 1;
    }
    // Calls f(id) for every member in ascending order, starting at id `from`.
    template <typename F>
    void for_each(F&& f, uint64_t from = 0) const {
        for (size_t w = from >> 6; w < words_.size(); ++w) {
            uint64_t bits = words_[w];
            if (w == (from >> 6)) bits &= ~uint64_t{0} << (from & 63);
            while (bits) {
                f((w << 6) | std::countr_zero(bits));
                bits &= bits - 1;
            }
        }
    }
    size_t word_count() const { return words_.size(); }
    uint64_t word(size_t w) const { return words_[w]; }

private:
    std::vector<uint64_t> words_;
};

}  // namespace korvane
