// Stable ordering by double keys, against std::stable_sort on the same keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "algo/radix_sort.h"

namespace korvane::algo {
namespace {

// `first` numbers the items in their original order; `second` must travel with them.
std::vector<KeyedItem> items_of(const std::vector<double>& keys) {
    std::vector<KeyedItem> items;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Keys go in through ordered_bits, so the comparison sort below orders by those bits;
        // second is a fixed 7 that must survive every move.
        items.push_back({ordered_bits(keys[i]), static_cast<uint32_t>(i), 7});
    }
    return items;
}

TEST(AlgoRadixSort, MatchesAStableComparisonSort) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    // The small cases cover the empty list, one item, signed zeros, infinities, a NaN and keys
    // near the limits of double.
    std::vector<std::vector<double>> cases = {
        {},
        {2.5},
        {3.0, -1.0, 0.0, -0.0, 2.0, -0.0, 0.0, inf, -inf, 1.0},
        {1.0, nan, -1.0, inf},
        {2.0, -1.0, 2.0, 0.0, -3.5, 1e300, -0.0, -1e-300, 3.0},
    };
    std::vector<double> whole, close, wide;
    for (int i = 0; i < 20000; ++i) {
        whole.push_back(static_cast<double>(rng() % 50));             // long ties throughout
        // These are 64 values 2^-50 apart just above 1.0, so they differ only in their lowest
        // bits.
        close.push_back(1.0 + static_cast<double>(rng() % 64) * 0x1p-50);  // tie in the high half
        wide.push_back(spread(rng));
    }
    cases.push_back(whole);
    cases.push_back(close);
    cases.push_back(wide);
    for (const auto& keys : cases) {
        std::vector<KeyedItem> sorted = items_of(keys);
        stable_sort_by_key(sorted);
        std::vector<KeyedItem> expected = items_of(keys);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const KeyedItem& a, const KeyedItem& b) { return a.key < b.key; });
        ASSERT_EQ(sorted.size(), keys.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            // Equal first fields mean the same permutation, ties included, which checks that the
            // sort is stable.
            ASSERT_EQ(sorted[i].first, expected[i].first) << "position " << i;
            ASSERT_EQ(sorted[i].second, 7u);
        }
        for (size_t i = 1; i < sorted.size(); ++i) {
            const double a = keys[sorted[i - 1].first], b = keys[sorted[i].first];
            // This checks the double order directly, skipping NaN, for which every comparison is
            // false.
            if (!std::isnan(a) && !std::isnan(b)) ASSERT_FALSE(b < a) << "position " << i;
        }
    }
}

}  // namespace
}  // namespace korvane::algo
