// UnionFind: disjoint sets over the indices 0..n-1, with union by rank and full path
// compression. On equal ranks the representative of the first argument stays the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::algo {

// Fewer than 2^32 elements (as for every node index); narrow entries keep the arrays in cache.
class UnionFind {
public:
    explicit UnionFind(size_t n);

    // Representative of x's set; compresses the whole path (iteratively).
    size_t find(size_t x);
    // True when two different sets were merged, false when x and y were already together.
    bool unite(size_t x, size_t y);

private:
    std::vector<uint32_t> parent_;
    std::vector<uint8_t> rank_;  // at most log2(n)
};

}  // namespace korvane::algo
