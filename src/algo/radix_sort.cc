#include "algo/radix_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>

namespace korvane::algo {

namespace {

// Three passes over the high 32 bits of the key: 11, 11 and 10 bits.
constexpr int kDigitBits = 11;
constexpr int kPasses = 3;
constexpr size_t kBuckets = size_t{1} << kDigitBits;
using Counts = std::array<std::array<size_t, kBuckets + 1>, kPasses>;

uint32_t digit(const KeyedItem& item, int pass) {
    return static_cast<uint32_t>(item.key >> (32 + pass * kDigitBits)) & (kBuckets - 1);
}

bool by_key(const KeyedItem& a, const KeyedItem& b) { return a.key < b.key; }

// Items that tie on the high half are in their original order; orders them by the low half.
void finish_ties(std::vector<KeyedItem>& items) {
    for (size_t begin = 0, end; begin < items.size(); begin = end) {
        const uint64_t high = items[begin].key >> 32;
        bool sorted = true;
        for (end = begin + 1; end < items.size() && items[end].key >> 32 == high; ++end) {
            sorted = sorted && items[end - 1].key <= items[end].key;
        }
        if (!sorted) std::stable_sort(items.begin() + begin, items.begin() + end, by_key);
    }
}

}  // namespace

uint64_t ordered_bits(double key) {
    uint64_t bits = std::bit_cast<uint64_t>(key == 0.0 ? 0.0 : key);
    return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

void stable_sort_by_key(std::vector<KeyedItem>& items) {
    const size_t n = items.size();
    if (n < 2) return;
    // Every pass's digit counts come from one read of the items.
    auto counts = std::make_unique<Counts>();
    for (auto& c : *counts) c.fill(0);
    for (const KeyedItem& item : items) {
        for (int pass = 0; pass < kPasses; ++pass) ++(*counts)[pass][digit(item, pass) + 1];
    }
    std::vector<KeyedItem> next(n);
    for (int pass = 0; pass < kPasses; ++pass) {
        auto& start = (*counts)[pass];
        // A digit shared by every item leaves the order as it is.
        if (start[digit(items[0], pass) + 1] == n) continue;
        for (size_t d = 0; d < kBuckets; ++d) start[d + 1] += start[d];
        for (const KeyedItem& item : items) next[start[digit(item, pass)]++] = item;
        items.swap(next);
    }
    finish_ties(items);
}

}  // namespace korvane::algo
