// PropertyIndex: the entities holding each value of one property key, ordered by value, for
// seeks by =, IN, ranges and STARTS WITH.
//
// Invariants
// - Superset: every value an entity of the index's label holds for the key is listed with the
//   entity's id. The store removes an entry when the value is replaced, the entity leaves the
//   label or goes, but only once no open snapshot can still see the old value, so a reader at any snapshot taken after the build
//   finds every entity whose visible value matches; the caller checks each candidate
//   (visibility, labels, the predicate itself).
// - Keys are order-preserving encodings of a kind tag and the value: numbers (integers and
//   floats alike, as doubles, so 1 and 1.0 share a key) sort numerically, strings bytewise.
//   The double rounding of large integers only widens the candidates.
// - Entries live in a sorted vector plus a short unsorted tail of recent additions, merged
//   once it grows past a fraction of the sorted part. A removal marks its entry in the sorted
//   part dead (compacted away once dead entries are a fraction of it) or erases it from the
//   tail.
// The store's locks guard it: additions under the exclusive lock, lookups under the shared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value.h"

namespace korvane {

class PropertyIndex {
public:
    // The key of a value; nothing for values no index holds (null, NaN, lists, maps, bytes).
    static std::optional<std::string> encode(const Value& value);

    void add(const Value& value, uint64_t id);
    // Removes every entry of `id` under the key of `value`.
    void remove(const Value& value, uint64_t id);
    // Replaces the contents with (key, id) pairs in any order.
    void build(std::vector<std::pair<std::string, uint64_t>> entries);

    // Candidates appended to `out` (unordered, possibly repeated).
    void equal(const Value& value, std::vector<uint64_t>& out) const;
    void starts_with(std::string_view prefix, std::vector<uint64_t>& out) const;
    // Values between the bounds, both inclusive; a missing bound is open on its side but stays
    // within the other bound's kind. False, adding nothing, when the bounds cannot be served
    // (no bound, or bounds of different kinds or no indexable kind).
    bool range(const Value* low, const Value* high, std::vector<uint64_t>& out) const;

    // Calls f(ids) for each key listed for two or more ids.
    template <typename F>
    void for_each_shared_key(F&& f) const;

    size_t entry_count() const { return sorted_.size() - dead_count_ + pending_.size(); }
    size_t memory_bytes() const;

private:
    using Entry = std::pair<std::string, uint64_t>;
    // Every id whose key lies in [low, high) .
    void collect(std::string_view low, std::string_view high, std::vector<uint64_t>& out) const;
    void merge_pending();
    void drop_dead();

    std::vector<Entry> sorted_;
    std::vector<bool> dead_;  // parallel to sorted_
    size_t dead_count_ = 0;
    std::vector<Entry> pending_;
};

template <typename F>
void PropertyIndex::for_each_shared_key(F&& f) const {
    std::vector<Entry> merged;
    const std::vector<Entry>* entries = &sorted_;
    if (!pending_.empty() || dead_count_ > 0) {
        for (size_t i = 0; i < sorted_.size(); ++i) {
            if (!dead_[i]) merged.push_back(sorted_[i]);
        }
        merged.insert(merged.end(), pending_.begin(), pending_.end());
        std::sort(merged.begin(), merged.end());
        entries = &merged;
    }
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < entries->size();) {
        size_t end = i + 1;
        while (end < entries->size() && (*entries)[end].first == (*entries)[i].first) ++end;
        if (end - i > 1) {
            ids.clear();
            for (size_t k = i; k < end; ++k) ids.push_back((*entries)[k].second);
            f(ids);
        }
        i = end;
    }
}

}  // namespace korvane
