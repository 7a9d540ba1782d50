#include "algo/radix_sort.h"

#include <array>
#include <bit>
#include <cstddef>

namespace korvane::algo {

namespace {

constexpr int kDigitBits = 11;
constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;
constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;

// Flips the sign bit of non-negative doubles and every bit of negative ones, so that unsigned
// order matches numeric order. -0.0 is read as 0.0: the two compare equal, as with <.
uint64_t ordered_bits(double key) {
    uint64_t bits = std::bit_cast<uint64_t>(key == 0.0 ? 0.0 : key);
    return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

std::vector<uint32_t> stable_order_by_key(const std::vector<double>& keys) {
    const size_t n = keys.size();
    std::vector<uint64_t> bits(n), bits_next(n);
    std::vector<uint32_t> order(n), order_next(n);
    // Every pass's digit counts come from one read of the keys.
    std::vector<std::array<size_t, kDigitMask + 2>> starts(kPasses);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t b = ordered_bits(keys[i]);
        bits[i] = b;
        order[i] = static_cast<uint32_t>(i);
        for (int pass = 0; pass < kPasses; ++pass) {
            ++starts[pass][((b >> (pass * kDigitBits)) & kDigitMask) + 1];
        }
    }
    for (int pass = 0; pass < kPasses; ++pass) {
        const int shift = pass * kDigitBits;
        auto& start = starts[pass];
        // A digit shared by every key leaves the order as it is.
        if (n == 0 || start[((bits[0] >> shift) & kDigitMask) + 1] == n) continue;
        for (size_t d = 0; d <= kDigitMask; ++d) start[d + 1] += start[d];
        for (size_t i = 0; i < n; ++i) {
            size_t at = start[(bits[i] >> shift) & kDigitMask]++;
            bits_next[at] = bits[i];
            order_next[at] = order[i];
        }
        bits.swap(bits_next);
        order.swap(order_next);
    }
    return order;
}

}  // namespace korvane::algo
