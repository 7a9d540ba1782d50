/*
 * Each set is a tree in parent_ whose root is its representative; unite takes both roots from find
 * and hangs the lower-rank root under the other.
 */
#include "algo/union_find.h"

#include <numeric>

namespace korvane::algo {

UnionFind::UnionFind(size_t n) : parent_(n), rank_(n, 0) {
    std::iota(parent_.begin(), parent_.end(), uint32_t{0});
}

size_t UnionFind::find(size_t x) {
    uint32_t root = static_cast<uint32_t>(x);
    while (parent_[root] != root) root = parent_[root];
    // Second pass: every node on the walked path is pointed straight at the root.
    while (parent_[x] != root) {
        uint32_t next = parent_[x];
        parent_[x] = root;
        x = next;
    }
    return root;
}

bool UnionFind::unite(size_t x, size_t y) {
    const auto a = static_cast<uint32_t>(find(x));
    const auto b = static_cast<uint32_t>(find(y));
    if (a == b) return false;
    if (rank_[b] < rank_[a]) {
        parent_[b] = a;
    } else if (rank_[a] < rank_[b]) {
        parent_[a] = b;
    } else {
        parent_[b] = a;
        ++rank_[a];
    }
    return true;
}

}  // namespace korvane::algo
