#include "engine/store_graph_source.h"

namespace korvane {

std::vector<NodeId> StoreGraphSource::node_ids() const {
    std::vector<NodeId> ids;
    ids.reserve(view_.node_count());
    view_.for_each_node([&](NodeId id) { ids.push_back(id); });
    return ids;
}

void StoreGraphSource::out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Outgoing,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

void StoreGraphSource::in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Incoming,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

void StoreGraphSource::edge_property(std::string_view key, std::span<const EdgeId> edges,
                                     std::span<Value> out) const {
    auto key_id = view_.store().find_property_key(key);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Value* v = key_id ? view_.edge_property(edges[i], *key_id) : nullptr;
        out[i] = v ? *v : Value();
    }
}

Value StoreGraphSource::node_property(NodeId id, std::string_view key) const {
    auto key_id = view_.store().find_property_key(key);
    const Value* v = key_id ? view_.node_property(id, *key_id) : nullptr;
    return v ? *v : Value();
}

}  // namespace korvane
