// MemoryGraph: a small in-memory GraphSource for the algorithm tests. Nodes keep insertion
// order as node-set order (tests add them in ascending id order); edges keep adjacency order.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_source.h"

namespace korvane::algo::testing {

class MemoryGraph final : public GraphSource {
public:
    // Adds nodes 0..count-1.
    explicit MemoryGraph(uint64_t count = 0) {
        for (uint64_t i = 0; i < count; ++i) add_node(i);
    }
    void add_node(uint64_t id) {
        nodes_.emplace_back(id);
        if (id >= out_.size()) {
            out_.resize(id + 1);
            in_.resize(id + 1);
        }
    }
    EdgeId add_edge(uint64_t from, uint64_t to, Value weight = Value()) {
        size_t needed = std::max(from, to) + 1;
        if (needed > out_.size()) {
            out_.resize(needed);
            in_.resize(needed);
        }
        EdgeId id(weights_.size());
        weights_.push_back(std::move(weight));
        out_[from].emplace_back(NodeId(to), id);
        in_[to].emplace_back(NodeId(from), id);
        return id;
    }
    // Same property name for every edge: the tests use only "w".
    static constexpr std::string_view kWeight = "w";

    std::vector<NodeId> node_ids() const override { return nodes_; }
    bool contains_node(NodeId id) const override {
        return std::find(nodes_.begin(), nodes_.end(), id) != nodes_.end();
    }
    void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override {
        if (id.value < out_.size()) append(out, out_[id.value]);
    }
    void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override {
        if (id.value < in_.size()) append(out, in_[id.value]);
    }
    void edge_numbers(std::string_view key, std::span<const EdgeId> edges, double fallback,
                      std::span<double> out) const override {
        for (size_t i = 0; i < edges.size(); ++i) {
            out[i] = key == kWeight ? numeric_or(weights_[edges[i].value], fallback) : fallback;
        }
    }
    Value node_property(NodeId, std::string_view) const override { return Value(); }

private:
    using AdjacencyList = std::vector<std::pair<NodeId, EdgeId>>;
    static void append(AdjacencyList& out, const AdjacencyList& list) {
        out.insert(out.end(), list.begin(), list.end());
    }
    std::vector<NodeId> nodes_;
    std::vector<AdjacencyList> out_;  // by node id
    std::vector<AdjacencyList> in_;
    std::vector<Value> weights_;  // by edge id
};

inline std::vector<NodeId> ids(std::initializer_list<uint64_t> values) {
    std::vector<NodeId> out;
    for (uint64_t v : values) out.emplace_back(v);
    return out;
}

// Per-node results as an ordered map from the plain id, for compact expectations.
template <typename T>
std::map<uint64_t, T> by_id(const NodeValues<T>& values) {
    std::map<uint64_t, T> out;
    for (const auto& [node, value] : values) out.emplace(node.value, value);
    return out;
}

}  // namespace korvane::algo::testing
