// EdgeListSource: a GraphSource over plain arrays, for graphs that live outside a database
// (a NetworkX graph handed over in bulk). Nodes are 0..n-1 and edge i joins sources[i] to
// targets[i]; edge ids follow the list, which is also every node's adjacency order. Numbers
// per edge (weights, capacities) are named columns. The compact graph is built once and kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "algo/graph_snapshot.h"
#include "algo/graph_source.h"

namespace korvane::algo {

class EdgeListSource final : public GraphSource {
public:
    // Every endpoint must be below node_count and both lists equally long (checked by the
    // caller that converts foreign input).
    EdgeListSource(size_t node_count, std::vector<uint32_t> sources,
                   std::vector<uint32_t> targets);

    // One number per edge under `name`; replaces an earlier column of that name.
    void set_edge_numbers(std::string name, std::vector<double> values);
    size_t node_count() const { return node_count_; }
    size_t edge_count() const { return sources_.size(); }

    std::vector<NodeId> node_ids() const override;
    bool contains_node(NodeId id) const override { return id.value < node_count_; }
    void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    uint64_t edge_id_end() const override { return sources_.size(); }
    bool edges_in_id_range(uint64_t begin, uint64_t end, const NodeIndex& index,
                           EdgeColumns& out) const override;
    void edge_numbers(std::string_view key, std::span<const EdgeId> edges, double fallback,
                      std::span<double> out) const override;
    Value node_property(NodeId, std::string_view) const override { return Value(); }

    std::shared_ptr<const GraphSnapshot> cached_snapshot(bool with_reverse) const override;
    void remember_snapshot(std::shared_ptr<const GraphSnapshot> snapshot) const override;
    bool caches_snapshots() const override { return true; }
    size_t edge_count_hint() const override { return sources_.size(); }

private:
    size_t node_count_;
    std::vector<uint32_t> sources_;
    std::vector<uint32_t> targets_;
    mutable std::mutex columns_mutex_;  // guards columns_: set while other calls read
    std::map<std::string, std::vector<double>, std::less<>> columns_;
    mutable std::mutex mutex_;  // guards snapshot_
    mutable std::shared_ptr<const GraphSnapshot> snapshot_;
};

}  // namespace korvane::algo
