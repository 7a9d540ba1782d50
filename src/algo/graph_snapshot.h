// GraphSnapshot: a compact copy of the graph (CSR), read-only while an algorithm runs on it; a
// source may keep it between calls and patch it as commits change the graph.
// Nodes get dense indices 0..n-1 in node-set order; each node's out-edges keep adjacency order.
// The optional reverse CSR lists a node's in-edges ordered by source index, then by the source's
// adjacency order, which is the order a walk over every node's out-list in node-set order meets
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "algo/graph_source.h"
#include "algo/kept_result.h"
#include "algo/shape_history.h"
#include "algo/topology_changes.h"

namespace korvane::algo {

// Dense node position; also the type of edge slots, so a snapshot holds fewer than 2^32 edges.
using Index = uint32_t;
inline constexpr Index kNoIndex = UINT32_MAX;

// Per-node results in a defined order (node-set order unless an algorithm says otherwise).
template <typename T>
using NodeValues = std::vector<std::pair<NodeId, T>>;

// NodeId -> dense position. Identifiers are handed out from 0, so an id-indexed array is used
// unless deletions left the ids too sparse for it.
class NodeIndex {
public:
    NodeIndex() = default;
    explicit NodeIndex(std::vector<NodeId> nodes);

    size_t size() const { return nodes_.size(); }
    NodeId node(Index i) const { return nodes_[i]; }
    const std::vector<NodeId>& nodes() const { return nodes_; }
    // kNoIndex when the node is not in the set.
    Index find(NodeId id) const {
        if (identity_) return id.value < nodes_.size() ? static_cast<Index>(id.value) : kNoIndex;
        if (use_dense_) return id.value < dense_.size() ? dense_[id.value] : kNoIndex;
        return find_sparse(id);
    }

    // Adds nodes after the last one, in ascending id order; false, with the index untouched,
    // when they do not come after it or would need the table laid out again.
    bool append(std::span<const NodeId> ids);

private:
    Index find_sparse(NodeId id) const;
    bool fits_dense(uint64_t max_id, size_t count) const;

    std::vector<NodeId> nodes_;
    std::vector<Index> dense_;
    boost::unordered_flat_map<uint64_t, Index> sparse_;
    bool use_dense_ = true;
    bool identity_ = false;  // node i has id i: no table needed
};

// Edges as an id-order scan hands them over: dense source and target positions and edge ids,
// aligned.
struct EdgeColumns {
    std::vector<Index> sources;
    std::vector<Index> targets;
    std::vector<EdgeId> edges;

    size_t size() const { return sources.size(); }
    void push_back(Index source, Index target, EdgeId edge) {
        sources.push_back(source);
        targets.push_back(target);
        edges.push_back(edge);
    }
};

struct WeakComponents;

class GraphSnapshot {
public:
    // Edges whose neighbour is outside the node set are left out (no edge dangles in the store).
    // threads: how many threads share the passes over the edges; 0 picks by size.
    static GraphSnapshot build(const GraphSource& source, bool with_reverse = false,
                               size_t threads = 0);
    // The source's cached snapshot when it has one that fits, else a new one (offered to the
    // source for later calls).
    static std::shared_ptr<const GraphSnapshot> of(const GraphSource& source,
                                                   bool with_reverse = false);

    size_t node_count() const { return index_.size(); }
    size_t edge_count() const { return targets_.size(); }
    NodeId node(Index i) const { return index_.node(i); }
    const std::vector<NodeId>& nodes() const { return index_.nodes(); }
    const NodeIndex& index() const { return index_; }
    Index index_of(NodeId id) const { return index_.find(id); }

    // Out-edges of u occupy the slots [out_begin(u), out_end(u)).
    size_t out_begin(Index u) const { return out_offsets_[u]; }
    size_t out_end(Index u) const { return out_offsets_[u + 1]; }
    size_t out_degree(Index u) const { return out_end(u) - out_begin(u); }
    std::span<const Index> out(Index u) const {
        return {targets_.data() + out_begin(u), out_degree(u)};
    }
    Index target(size_t slot) const { return targets_[slot]; }
    EdgeId edge(size_t slot) const { return edges_[slot]; }
    const std::vector<EdgeId>& edges() const { return edges_; }

    // Reverse CSR; only present when built with_reverse.
    bool has_reverse() const { return !in_offsets_.empty(); }
    std::span<const Index> in(Index u) const {
        return {sources_.data() + in_offsets_[u], in_offsets_[u + 1] - in_offsets_[u]};
    }
    // Forward slot of each in-edge of u, aligned with in(u).
    std::span<const uint32_t> in_slots(Index u) const {
        return {in_slot_of_.data() + in_offsets_[u], in_offsets_[u + 1] - in_offsets_[u]};
    }
    // Source node index of a forward slot (needs no reverse CSR).
    std::vector<Index> slot_sources() const;

    // This graph after the changes, equal to a fresh build of the changed store; nullopt when
    // the changes do not fit this graph (the caller then builds anew). Needs node-set order
    // to be ascending id. The reverse CSR is patched too when present.
    std::optional<GraphSnapshot> patched(const TopologyChanges& changes) const;
    // The same change made to this graph itself when it is only a few edges, and nodes created
    // after every node it has (none deleted); false, with the graph untouched, otherwise.
    bool patch_in_place(const TopologyChanges& changes);
    static constexpr size_t kFewInPlaceChanges = 4;

    // This shape's number and the last few changes that led to it.
    const ShapeHistory& history() const { return history_; }
    // Weak components computed for this shape or an earlier one of this graph (they carry the
    // stamp of theirs); null when none. Set by any reader: they derive from the graph alone.
    std::shared_ptr<const WeakComponents> kept_components() const { return components_.get(); }
    void keep_components(std::shared_ptr<const WeakComponents> components) const {
        components_.set(std::move(components));
    }

private:
    void build_forward_by_node(const GraphSource& source);
    bool build_forward_by_edge_id(const GraphSource& source, size_t threads);
    void build_reverse(size_t threads = 0);
    // Pieces of the patches, defined with them.
    void remove_edge(NodeId source, EdgeId edge);
    void append_edge(Index u, Index v, EdgeId edge);
    struct PlacedEdge;
    struct SlotMoves;
    void patch_reverse(const GraphSnapshot& old, const std::vector<Index>& old_of,
                       const std::vector<Index>& remap, bool same_sources,
                       const SlotMoves& moves, std::vector<PlacedEdge>& placed);

    NodeIndex index_;
    std::vector<size_t> out_offsets_;  // n + 1 entries
    std::vector<Index> targets_;
    std::vector<EdgeId> edges_;
    std::vector<size_t> in_offsets_;  // n + 1 entries when the reverse CSR is built
    std::vector<Index> sources_;
    std::vector<uint32_t> in_slot_of_;
    ShapeHistory history_;
    mutable KeptResult<WeakComponents> components_;
};

}  // namespace korvane::algo
