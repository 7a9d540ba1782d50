// GraphSource: the read interface the graph algorithms use. The engine implements it over the
// committed graph of the store; tests implement it in memory.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ids.h"
#include "common/value.h"

namespace korvane::algo {

// What the algorithms read: the committed graph, held stable for the duration of a call.
class GraphSource {
public:
    virtual ~GraphSource() = default;
    // Live node ids in node-set order (ascending id).
    virtual std::vector<NodeId> node_ids() const = 0;
    virtual bool contains_node(NodeId id) const = 0;
    // Out / in adjacency of one node in adjacency order: (neighbour, edge) pairs appended to out.
    virtual void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const = 0;
    virtual void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const = 0;
    // Values of one edge property for many edges; Null where absent. out.size() == edges.size().
    virtual void edge_property(std::string_view key, std::span<const EdgeId> edges,
                               std::span<Value> out) const = 0;
    // Node property, for algorithms that need one (Null where absent).
    virtual Value node_property(NodeId id, std::string_view key) const = 0;
};

}  // namespace korvane::algo
