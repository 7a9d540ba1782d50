// Stable ordering of items by a double key: least-significant-digit radix sort over the key's
// bits mapped to an unsigned integer that orders like the doubles (negative below positive).
#pragma once

#include <cstdint>
#include <vector>

namespace korvane::algo {

// Positions 0..keys.size()-1 ordered by ascending key; equal keys keep their positions' order.
// NaN keys sort after +infinity (positive NaN) or before -infinity (negative NaN).
std::vector<uint32_t> stable_order_by_key(const std::vector<double>& keys);

}  // namespace korvane::algo
