// PropertyStorage: the property columns of one kind of entity (nodes or edges), indexed by the
// store's property-key id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/value.h"
#include "storage/property_column.h"

namespace korvane {

class PropertyStorage {
public:
    const PropertyColumn* column(uint32_t key) const {
        return key < columns_.size() ? columns_[key].get() : nullptr;
    }
    const Value* get(uint64_t id, uint32_t key) const {
        const PropertyColumn* c = column(key);
        return c ? c->get(id) : nullptr;
    }
    void set(uint64_t id, uint32_t key, Value value) {
        column_for_write(key).set(id, std::move(value));
    }
    std::optional<Value> remove(uint64_t id, uint32_t key) {
        if (key >= columns_.size() || !columns_[key]) return std::nullopt;
        return columns_[key]->remove(id);
    }
    void remove_all(uint64_t id) {
        for (auto& c : columns_) {
            if (c) c->remove(id);
        }
    }
    // Calls f(key, value) for every property of id, in key-id order.
    template <typename F>
    void for_each_of(uint64_t id, F&& f) const {
        for (uint32_t key = 0; key < columns_.size(); ++key) {
            if (!columns_[key]) continue;
            if (const Value* v = columns_[key]->get(id)) f(key, *v);
        }
    }
    // Number of property names ever written for this kind of entity.
    size_t column_count() const { return column_count_; }

private:
    PropertyColumn& column_for_write(uint32_t key) {
        if (key >= columns_.size()) columns_.resize(key + 1);
        if (!columns_[key]) {
            columns_[key] = std::make_unique<PropertyColumn>();
            ++column_count_;
        }
        return *columns_[key];
    }

    std::vector<std::unique_ptr<PropertyColumn>> columns_;
    size_t column_count_ = 0;
};

}  // namespace korvane
