// PropertyColumn: the values of one property name for every entity that has it. A column starts
// as a hash map and turns into an id-indexed array once its entities are dense enough, so
// both a property every node carries and a name used once cost what they should.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include "common/value.h"
#include "storage/node_bitmap.h"
#include "storage/segmented_array.h"

namespace korvane {

class PropertyColumn {
public:
    const Value* get(uint64_t id) const {
        if (dense_) return present_.test(id) ? &dense_values_[id] : nullptr;
        auto it = sparse_values_.find(id);
        return it == sparse_values_.end() ? nullptr : &it->second;
    }
    void set(uint64_t id, Value value);
    std::optional<Value> remove(uint64_t id);
    size_t count() const { return count_; }

    // Calls f(id, value) for every entity that has a value, dense columns in id order.
    template <typename F>
    void for_each(F&& f) const {
        if (dense_) {
            present_.for_each([&](uint64_t id) { f(id, dense_values_[id]); });
        } else {
            for (const auto& [id, value] : sparse_values_) f(id, value);
        }
    }

private:
    // Sparse columns turn dense once they hold this many values and cover a quarter of the
    // id range they span.
    static constexpr size_t kDenseMinimum = 256;
    void make_dense();

    bool dense_ = false;
    size_t count_ = 0;
    uint64_t max_id_ = 0;
    boost::unordered_flat_map<uint64_t, Value> sparse_values_;
    SegmentedArray<Value, 14> dense_values_;
    NodeBitmap present_;
};

inline void PropertyColumn::set(uint64_t id, Value value) {
    if (id > max_id_) max_id_ = id;
    if (dense_) {
        dense_values_.resize_at_least(id + 1);
        if (!present_.test(id)) {
            present_.set(id);
            ++count_;
        }
        dense_values_[id] = std::move(value);
        return;
    }
    auto [it, inserted] = sparse_values_.try_emplace(id);
    it->second = std::move(value);
    if (inserted && ++count_ >= kDenseMinimum && count_ * 4 >= max_id_ + 1) make_dense();
}

inline std::optional<Value> PropertyColumn::remove(uint64_t id) {
    if (dense_) {
        if (!present_.test(id)) return std::nullopt;
        present_.reset(id);
        --count_;
        return std::exchange(dense_values_[id], Value());
    }
    auto it = sparse_values_.find(id);
    if (it == sparse_values_.end()) return std::nullopt;
    Value removed = std::move(it->second);
    sparse_values_.erase(it);
    --count_;
    return removed;
}

inline void PropertyColumn::make_dense() {
    dense_values_.resize_at_least(max_id_ + 1);
    for (auto& [id, value] : sparse_values_) {
        dense_values_[id] = std::move(value);
        present_.set(id);
    }
    sparse_values_ = {};
    dense_ = true;
}

}  // namespace korvane
