// IndexCatalog: the property indexes of a store, by name, each over one label (or edge type)
// and one property key, optionally unique. The store feeds every property value it installs
// to the indexes on that key (see PropertyIndex for what an index then guarantees).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
    uint64_t built_epoch = 0;     // readers at older snapshots may not use it
    PropertyIndex index;
};

// Fills `index` with every value of `column` (null: none).
void fill_index(PropertyIndex& index, const PropertyColumn* column);

class IndexCatalog {
public:
    const std::vector<std::unique_ptr<CatalogIndex>>& indexes() const { return indexes_; }
    const CatalogIndex* find(std::string_view name) const;
    // The index over `label`'s nodes (or that edge type's edges) and `key`, unique ones first.
    const CatalogIndex* find_on(bool on_edges, std::string_view label, uint32_t key) const;
    bool has_key(bool on_edges, uint32_t key) const {
        const auto& keys = on_edges ? edge_keys_ : node_keys_;
        return key < keys.size() && keys[key] > 0;
    }

    // Adds an index holding every value of `column` (null: none yet).
    CatalogIndex& add(IndexDefinition definition, uint32_t key, uint64_t epoch,
                      const PropertyColumn* column);
    bool remove(std::string_view name);
    // Called for every value installed for `key`.
    void on_set(bool on_edges, uint32_t key, const Value& value, uint64_t id);
    // Called once no snapshot can see `value` as `id`'s value for `key` any more.
    void on_unset(bool on_edges, uint32_t key, const Value& value, uint64_t id);

private:
    std::vector<std::unique_ptr<CatalogIndex>> indexes_;
    std::vector<uint32_t> node_keys_;  // indexes per node property key
    std::vector<uint32_t> edge_keys_;
};

}  // namespace korvane
