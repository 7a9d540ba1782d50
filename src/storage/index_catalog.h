// IndexCatalog: the property indexes of a store, by name, each over one label (or edge type)
// and one property key, optionally unique. An index lists the entities of its label (or
// type) holding the key; the store feeds it every value such an entity takes and every label
// a node gains or loses (see PropertyIndex for what an index then guarantees).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/property_column.h"
#include "storage/property_index.h"

namespace korvane {

struct IndexDefinition {
    std::string name;
    bool on_edges = false;  // else on nodes
    std::string label;      // the label, or the edge type
    std::string property;
    bool unique = false;
    bool operator==(const IndexDefinition&) const = default;
};

struct CatalogIndex {
    IndexDefinition definition;
    uint32_t key = 0;             // the property key id
    uint32_t label = 0;           // the label id (or edge type id) of definition.label
    uint64_t built_epoch = 0;     // readers at older snapshots may not use it
    PropertyIndex index;
};

// Fills `index` with every value of `column` (null: none) held by an entity `member` accepts.
void fill_index(PropertyIndex& index, const PropertyColumn* column,
                const std::function<bool(uint64_t)>& member);

class IndexCatalog {
public:
    const std::vector<std::unique_ptr<CatalogIndex>>& indexes() const { return indexes_; }
    const CatalogIndex* find(std::string_view name) const;
    // The index over `label`'s nodes (or that edge type's edges) and `key`, unique ones first.
    const CatalogIndex* find_on(bool on_edges, std::string_view label, uint32_t key) const;
    bool has_key(bool on_edges, uint32_t key) const { return counted(key_counts(on_edges), key); }
    bool has_label(uint32_t label) const { return counted(node_label_counts_, label); }

    // Adds an index on `label` (its label or edge type id) holding every value of `column`
    // (null: none yet) whose entity `member` accepts.
    CatalogIndex& add(IndexDefinition definition, uint32_t key, uint32_t label, uint64_t epoch,
                      const PropertyColumn* column, const std::function<bool(uint64_t)>& member);
    bool remove(std::string_view name);
    // Called for every value installed for `key`, with the entity's labels (its type for an
    // edge): the indexes on one of them list it.
    void on_set(bool on_edges, uint32_t key, const Value& value, uint64_t id,
                std::span<const uint32_t> labels);
    // Called once no snapshot can see `value` as `id`'s value for `key` any more: every index
    // on `key` drops the pair.
    void on_unset(bool on_edges, uint32_t key, const Value& value, uint64_t id);

    // Each index on `key` (nodes or edges), or on nodes of `label`.
    template <typename F>
    void for_each_on_key(bool on_edges, uint32_t key, F&& f) {
        if (!has_key(on_edges, key)) return;
        for (auto& entry : indexes_) {
            if (entry->definition.on_edges == on_edges && entry->key == key) f(*entry);
        }
    }
    template <typename F>
    void for_each_on_label(uint32_t label, F&& f) {
        if (!has_label(label)) return;
        for (auto& entry : indexes_) {
            if (!entry->definition.on_edges && entry->label == label) f(*entry);
        }
    }

private:
    static bool counted(const std::vector<uint32_t>& counts, uint32_t id) {
        return id < counts.size() && counts[id] > 0;
    }
    const std::vector<uint32_t>& key_counts(bool on_edges) const {
        return on_edges ? edge_keys_ : node_keys_;
    }
    static void count(std::vector<uint32_t>& counts, uint32_t id, int delta);

    std::vector<std::unique_ptr<CatalogIndex>> indexes_;
    // Indexes per node property key, per edge property key, per node label.
    std::vector<uint32_t> node_keys_;
    std::vector<uint32_t> edge_keys_;
    std::vector<uint32_t> node_label_counts_;
};

}  // namespace korvane
