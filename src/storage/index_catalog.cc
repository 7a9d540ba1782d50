#include "storage/index_catalog.h"

#include <algorithm>

namespace korvane {

void fill_index(PropertyIndex& index, const PropertyColumn* column) {
    std::vector<std::pair<std::string, uint64_t>> entries;
    if (column) {
        entries.reserve(column->count());
        column->for_each([&](uint64_t id, const Value& value) {
            if (auto encoded = PropertyIndex::encode(value)) {
                entries.emplace_back(std::move(*encoded), id);
            }
        });
    }
    index.build(std::move(entries));
}

const CatalogIndex* IndexCatalog::find(std::string_view name) const {
    for (const auto& entry : indexes_) {
        if (entry->definition.name == name) return entry.get();
    }
    return nullptr;
}

const CatalogIndex* IndexCatalog::find_on(bool on_edges, std::string_view label,
                                          uint32_t key) const {
    const CatalogIndex* found = nullptr;
    for (const auto& entry : indexes_) {
        const IndexDefinition& d = entry->definition;
        if (d.on_edges != on_edges || d.label != label || entry->key != key) continue;
        if (!found || (d.unique && !found->definition.unique)) found = entry.get();
    }
    return found;
}

CatalogIndex& IndexCatalog::add(IndexDefinition definition, uint32_t key, uint64_t epoch,
                                const PropertyColumn* column) {
    auto& keys = definition.on_edges ? edge_keys_ : node_keys_;
    if (key >= keys.size()) keys.resize(key + 1, 0);
    ++keys[key];
    auto entry = std::make_unique<CatalogIndex>();
    entry->definition = std::move(definition);
    entry->key = key;
    entry->built_epoch = epoch;
    fill_index(entry->index, column);
    indexes_.push_back(std::move(entry));
    return *indexes_.back();
}

bool IndexCatalog::remove(std::string_view name) {
    auto it = std::find_if(indexes_.begin(), indexes_.end(),
                           [&](const auto& entry) { return entry->definition.name == name; });
    if (it == indexes_.end()) return false;
    auto& keys = (*it)->definition.on_edges ? edge_keys_ : node_keys_;
    --keys[(*it)->key];
    indexes_.erase(it);
    return true;
}

void IndexCatalog::on_set(bool on_edges, uint32_t key, const Value& value, uint64_t id) {
    if (!has_key(on_edges, key)) return;
    for (auto& entry : indexes_) {
        if (entry->definition.on_edges == on_edges && entry->key == key) {
            entry->index.add(value, id);
        }
    }
}

void IndexCatalog::on_unset(bool on_edges, uint32_t key, const Value& value, uint64_t id) {
    if (!has_key(on_edges, key)) return;
    for (auto& entry : indexes_) {
        if (entry->definition.on_edges == on_edges && entry->key == key) {
            entry->index.remove(value, id);
        }
    }
}

}  // namespace korvane
