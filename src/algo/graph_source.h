// GraphSource: the read interface the graph algorithms use. The engine implements it over the
// committed graph of the store; tests implement it in memory.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ids.h"
#include "common/value.h"

namespace korvane::algo {

class GraphSnapshot;
class NodeIndex;
struct EdgeColumns;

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
    // Edge ids lie in [0, edge_id_end()) for edges_in_id_range; 0 when the source has no such
    // scan.
    virtual uint64_t edge_id_end() const { return 0; }
    // Appends to `out`, in ascending edge id, every edge with an id in [begin, end) whose ends
    // are both in `index`, and returns true, when ascending id is also every node's adjacency
    // order; returns false without appending otherwise. Lets a snapshot be built in sequential
    // passes over the edges; threads may scan disjoint ranges at once.
    virtual bool edges_in_id_range(uint64_t begin, uint64_t end, const NodeIndex& index,
                                   EdgeColumns& out) const {
        (void)begin, (void)end, (void)index, (void)out;
        return false;
    }

    // One edge property as numbers for many edges: an integer converts to float, a float is
    // used unchanged, anything else (absent included) gives `fallback`.
    // out.size() == edges.size().
    virtual void edge_numbers(std::string_view key, std::span<const EdgeId> edges,
                              double fallback, std::span<double> out) const = 0;
    // Node property, for algorithms that need one (Null where absent).
    virtual Value node_property(NodeId id, std::string_view key) const = 0;

    // A snapshot the source already holds for its current state, or null. Lets repeated calls
    // on an unchanged graph skip the build; a source that returns one also keeps the ones that
    // GraphSnapshot::of builds through remember_snapshot.
    virtual std::shared_ptr<const GraphSnapshot> cached_snapshot(bool with_reverse) const {
        (void)with_reverse;
        return nullptr;
    }
    virtual void remember_snapshot(std::shared_ptr<const GraphSnapshot> snapshot) const {
        (void)snapshot;
    }
    virtual bool caches_snapshots() const { return false; }
    // Numbers of one edge property by edge id (entry i as edge_numbers gives it for edge i)
    // that the source kept, or null. Entries are right for every edge the source shows whose
    // id is below size(); edges made since have higher ids. remember_edge_numbers offers such
    // an array to keep.
    virtual std::shared_ptr<const std::vector<double>> cached_edge_numbers(std::string_view key,
                                                                           double fallback) const {
        (void)key, (void)fallback;
        return nullptr;
    }
    virtual void remember_edge_numbers(std::string_view key, double fallback,
                                       std::shared_ptr<const std::vector<double>> by_id) const {
        (void)key, (void)fallback, (void)by_id;
    }
    // Roughly how many edges there are, to size buffers; 0 when unknown.
    virtual size_t edge_count_hint() const { return 0; }
};

}  // namespace korvane::algo
