// Stable ordering by double keys: a least-significant-digit radix sort over the key's bits
// mapped to an unsigned integer that orders like the doubles (negative below positive).
#pragma once

#include <cstdint>
#include <vector>

namespace korvane::algo {

// Unsigned order equals numeric order; -0.0 maps as 0.0 (the two compare equal, as with <).
// NaN orders after +infinity (positive NaN) or before -infinity (negative NaN).
uint64_t ordered_bits(double key);

// An item to order: its key's ordered bits and two numbers that travel with it.
struct KeyedItem {
    uint64_t key;
    uint32_t first;
    uint32_t second;
};

// Sorts by ascending key; equal keys keep their order. Radix passes cover the high half of
// the keys; runs that tie there are finished by the low half, which for most keys (distinct
// in their high half, or whole numbers) leaves nothing to do.
void stable_sort_by_key(std::vector<KeyedItem>& items);

}  // namespace korvane::algo
