// StoreGraphSource: the algorithms' read interface over one snapshot of the store.
#pragma once

#include "algo/graph_source.h"
#include "storage/read_view.h"

namespace korvane {

class StoreGraphSource final : public algo::GraphSource {
public:
    explicit StoreGraphSource(const ReadView& view) : view_(view) {}

    std::vector<NodeId> node_ids() const override;
    bool contains_node(NodeId id) const override { return view_.has_node(id); }
    void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    void edge_property(std::string_view key, std::span<const EdgeId> edges,
                       std::span<Value> out) const override;
    Value node_property(NodeId id, std::string_view key) const override;

private:
    const ReadView& view_;
};

}  // namespace korvane
