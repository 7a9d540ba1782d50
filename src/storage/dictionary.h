// Dictionary: dense ids for texts (labels, edge types, property keys). The n-th distinct text
// gets id n-1; entries are never removed. Safe to use from several threads: writers that hold
// only the store's shared lock (queries creating nodes) may register new texts.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>

#include "common/shared_text.h"

namespace korvane {

class Dictionary {
public:
    std::optional<uint32_t> find(std::string_view text) const {
        std::shared_lock lock(mutex_);
        return find_locked(text);
    }
    uint32_t get_or_insert(std::string_view text) {
        if (auto id = find(text)) return *id;
        std::unique_lock lock(mutex_);
        if (auto id = find_locked(text)) return *id;
        auto id = static_cast<uint32_t>(texts_.size());
        texts_.emplace_back(text);
        ids_.emplace(texts_.back().view(), id);
        return id;
    }
    SharedText text(uint32_t id) const {
        std::shared_lock lock(mutex_);
        return texts_[id];
    }
    size_t size() const {
        std::shared_lock lock(mutex_);
        return texts_.size();
    }

private:
    std::optional<uint32_t> find_locked(std::string_view text) const {
        auto it = ids_.find(text);
        if (it == ids_.end()) return std::nullopt;
        return it->second;
    }

    mutable std::shared_mutex mutex_;
    // Keys view the text of texts_, whose buffers never move.
    boost::unordered_flat_map<std::string_view, uint32_t> ids_;
    std::deque<SharedText> texts_;
};

}  // namespace korvane
