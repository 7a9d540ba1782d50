// Dictionary: dense ids for texts (labels, edge types, property keys). The n-th distinct text
// gets id n-1; entries are never removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "common/shared_text.h"

namespace korvane {

class Dictionary {
public:
    std::optional<uint32_t> find(std::string_view text) const {
        auto it = ids_.find(text);
        if (it == ids_.end()) return std::nullopt;
        return it->second;
    }
    uint32_t get_or_insert(std::string_view text) {
        if (auto id = find(text)) return *id;
        auto id = static_cast<uint32_t>(texts_.size());
        texts_.emplace_back(text);
        ids_.emplace(texts_.back().view(), id);
        return id;
    }
    const SharedText& text(uint32_t id) const { return texts_[id]; }
    size_t size() const { return texts_.size(); }

private:
    // Keys view the text of texts_, whose shared buffers never move.
    boost::unordered_flat_map<std::string_view, uint32_t> ids_;
    std::vector<SharedText> texts_;
};

}  // namespace korvane
