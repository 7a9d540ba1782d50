// VersionHistory: before-images of nodes and edges, kept only while a snapshot older than the
// newest commit is open. A store holds the newest committed state in place; a reader at
// snapshot s whose entity changed after s finds the state it must see here.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "common/value.h"

namespace korvane {

// The labels and properties an entity had until the commit at `replaced_at`.
struct BeforeImage {
    uint64_t replaced_at = 0;
    std::vector<uint32_t> labels;
    std::vector<std::pair<uint32_t, Value>> properties;  // ascending key id

    const Value* property(uint32_t key) const {
        for (const auto& [k, v] : properties) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    bool has_label(uint32_t label) const {
        for (uint32_t l : labels) {
            if (l == label) return true;
        }
        return false;
    }
};

class VersionHistory {
public:
    // Images of one entity are appended in commit order.
    bool has_image(uint64_t id, uint64_t epoch) const {
        auto it = images_.find(id);
        return it != images_.end() && !it->second.empty() &&
               it->second.back().replaced_at == epoch;
    }
    void add(uint64_t id, BeforeImage image) { images_[id].push_back(std::move(image)); }

    // The state seen at `snapshot`: the first image replaced after it, or null when the
    // entity has not changed since.
    const BeforeImage* at(uint64_t id, uint64_t snapshot) const {
        auto it = images_.find(id);
        if (it == images_.end()) return nullptr;
        for (const BeforeImage& image : it->second) {
            if (image.replaced_at > snapshot) return &image;
        }
        return nullptr;
    }
    template <typename F>
    void for_each_entity(F&& f) const {
        for (const auto& [id, images] : images_) f(id);
    }
    bool empty() const { return images_.empty(); }
    void clear() { images_ = {}; }

private:
    boost::unordered_flat_map<uint64_t, std::vector<BeforeImage>> images_;
};

}  // namespace korvane
