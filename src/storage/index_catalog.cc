/*
 * Keeps the store's list of property indexes in step with counters per node key, per edge key and
 * per node label. add and remove adjust the counters, and has_key and has_label read them, so the
 * store's write paths skip the list when no index touches a key or label. An index is filled once
 * from a column when it is added. After that, on_set and on_unset keep it current value by value.
 */
#include "storage/index_catalog.h"

#include <algorithm>

namespace korvane {

void fill_index(PropertyIndex& index, const PropertyColumn* column,
                const std::function<bool(uint64_t)>& member) {
    // Values that PropertyIndex::encode rejects are skipped and never reach the index. The pairs
    // are then handed to build in one call rather than added one by one.
    std::vector<std::pair<std::string, uint64_t>> entries;
    if (column) {
        entries.reserve(column->count());
        column->for_each([&](uint64_t id, const Value& value) {
            if (!member(id)) return;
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
        // A unique index replaces an earlier plain match, but never an earlier unique one. With a
        // (plain), b (unique) and c (unique) on the same label and key, b is returned.
        if (!found || (d.unique && !found->definition.unique)) found = entry.get();
    }
    return found;
}

void IndexCatalog::count(std::vector<uint32_t>& counts, uint32_t id, int delta) {
    // Counters grow on demand. A delta of -1 is only applied by remove, to a count that add raised
    // for the same entry, so a count does not go below zero.
    if (id >= counts.size()) counts.resize(id + 1, 0);
    counts[id] += delta;
}

CatalogIndex& IndexCatalog::add(IndexDefinition definition, uint32_t key, uint32_t label,
                                uint64_t epoch, const PropertyColumn* column,
                                const std::function<bool(uint64_t)>& member) {
    // Label counts cover node indexes only, matching for_each_on_label, which looks at node
    // indexes alone.
    count(definition.on_edges ? edge_keys_ : node_keys_, key, 1);
    if (!definition.on_edges) count(node_label_counts_, label, 1);
    auto entry = std::make_unique<CatalogIndex>();
    entry->definition = std::move(definition);
    entry->key = key;
    entry->label = label;
    entry->built_epoch = epoch;
    fill_index(entry->index, column, member);
    indexes_.push_back(std::move(entry));
    // The entry is heap-held, so the returned reference survives other indexes being added or
    // removed.
    return *indexes_.back();
}

bool IndexCatalog::remove(std::string_view name) {
    auto it = std::find_if(indexes_.begin(), indexes_.end(),
                           [&](const auto& entry) { return entry->definition.name == name; });
    if (it == indexes_.end()) return false;
    const bool on_edges = (*it)->definition.on_edges;
    count(on_edges ? edge_keys_ : node_keys_, (*it)->key, -1);
    if (!on_edges) count(node_label_counts_, (*it)->label, -1);
    indexes_.erase(it);
    return true;
}

void IndexCatalog::on_set(bool on_edges, uint32_t key, const Value& value, uint64_t id,
                          std::span<const uint32_t> labels) {
    for_each_on_key(on_edges, key, [&](CatalogIndex& entry) {
        // An index on another label (or edge type) with the same key leaves the pair out.
        if (std::find(labels.begin(), labels.end(), entry.label) != labels.end()) {
            entry.index.add(value, id);
        }
    });
}

void IndexCatalog::on_unset(bool on_edges, uint32_t key, const Value& value, uint64_t id) {
    // There is no label filter here: every index on the key is asked to drop the pair, including
    // those on labels the entity never had.
    for_each_on_key(on_edges, key, [&](CatalogIndex& entry) { entry.index.remove(value, id); });
}

}  // namespace korvane
