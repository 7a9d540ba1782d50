#include "engine/write_set.h"

#include <algorithm>

#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane {

NodeId WriteSet::create_node(LpgStore& store, std::span<const std::string> labels,
                             std::vector<std::pair<std::string, Value>> properties) {
    NodeId id = store.allocate_node_id();
    CreatedNode node;
    wal::CreateNode record{id, {}};
    for (const auto& label : labels) {
        uint32_t label_id = store.label_id(label);
        if (std::find(node.labels.begin(), node.labels.end(), label_id) == node.labels.end()) {
            node.labels.push_back(label_id);
        }
        record.labels.emplace_back(label);
    }
    records_.push_back(std::move(record));
    for (auto& [key, value] : properties) {
        uint32_t key_id = store.property_key_id(key);
        auto it = std::find_if(node.properties.begin(), node.properties.end(),
                               [&](const auto& p) { return p.first == key_id; });
        if (it != node.properties.end()) {
            it->second = value;
        } else {
            node.properties.emplace_back(key_id, value);
        }
        records_.push_back(wal::SetNodeProperty{id, PropertyKey(key), std::move(value)});
    }
    std::sort(node.properties.begin(), node.properties.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    created_.emplace(id.value, std::move(node));
    return id;
}

EdgeId WriteSet::create_edge(LpgStore& store, NodeId src, NodeId dst, std::string_view type,
                             std::vector<std::pair<std::string, Value>> properties) {
    EdgeId id = store.allocate_edge_id();
    store.edge_type_id(type);
    records_.push_back(wal::CreateEdge{id, src, dst, SharedText(type)});
    for (auto& [key, value] : properties) {
        store.property_key_id(key);
        records_.push_back(wal::SetEdgeProperty{id, PropertyKey(key), std::move(value)});
    }
    return id;
}

bool WriteSet::delete_node(const ReadView& view, NodeId id) {
    if (!view.has_node(id)) return false;
    // Edges go first, each logged; a self-loop appears in both directions but is deleted once.
    view.for_each_edge(id, Direction::Both, [&](EdgeId edge, NodeId) {
        if (deleted_edges_.insert(edge.value).second) records_.push_back(wal::DeleteEdge{edge});
    });
    records_.push_back(wal::DeleteNode{id});
    deleted_nodes_.insert(id.value);
    if (!created_.contains(id.value)) deleted_existing_.push_back(id);
    return true;
}

std::vector<NodeId> WriteSet::created_node_ids() const {
    std::vector<NodeId> ids;
    for (const auto& [id, node] : created_) {
        if (!deleted_nodes_.contains(id)) ids.push_back(NodeId{id});
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace korvane
