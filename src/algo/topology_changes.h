// TopologyChanges: the nodes and edges that commits created or deleted since a compact graph
// was built, in commit order, so the graph can be patched instead of rebuilt.
#pragma once

#include <cstddef>
#include <vector>

#include "common/ids.h"

namespace korvane::algo {

struct TopologyChanges {
    enum class Kind : uint8_t { CreateNode, DeleteNode, CreateEdge, DeleteEdge };
    // For a node change only `node` is set; an edge change names the edge and its ends.
    struct Change {
        Kind kind;
        NodeId node;  // the node, or the edge's source
        NodeId target;
        EdgeId edge;
    };

    std::vector<Change> changes;

    void create_node(NodeId id) { changes.push_back({Kind::CreateNode, id, {}, {}}); }
    // Deleting a node deletes its edges too, whether or not they are listed.
    void delete_node(NodeId id) { changes.push_back({Kind::DeleteNode, id, {}, {}}); }
    void create_edge(EdgeId id, NodeId source, NodeId target) {
        changes.push_back({Kind::CreateEdge, source, target, id});
    }
    void delete_edge(EdgeId id, NodeId source, NodeId target) {
        changes.push_back({Kind::DeleteEdge, source, target, id});
    }
    size_t size() const { return changes.size(); }
    bool empty() const { return changes.empty(); }
    void clear() { changes.clear(); }
};

}  // namespace korvane::algo
