// GraphSnapshot::patched: the compact graph after a list of created and deleted nodes and edges,
// made in one pass over the old arrays instead of a rebuild from the store.
//
// The result equals a fresh build when the changes are the store's: a created edge goes to the
// end of its source's list (the store appends it there, whatever its id), a deleted one leaves
// the rest in order, and node-set order stays ascending id.
#include <algorithm>
#include <optional>
#include <tuple>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "algo/graph_snapshot.h"
#include "algo/topology_changes.h"

namespace korvane::algo {

// A created edge placed in the patched graph: dense ends and its forward slot.
struct GraphSnapshot::PlacedEdge {
    Index source;
    Index target;
    EdgeId edge;
    uint32_t slot = 0;
};

// Where each old forward slot lands: old slots that are gone, and the old positions before
// which created edges were put, both ascending. Few moves are looked up by binary search in
// these lists; many are spread into a table once.
struct GraphSnapshot::SlotMoves {
    static constexpr uint32_t kGone = UINT32_MAX;
    static constexpr size_t kFewMoves = 256;

    std::vector<uint32_t> gone;
    std::vector<uint32_t> inserted_before;
    std::vector<uint32_t> table;

    void finish(size_t old_slots) {
        std::ranges::sort(gone);
        if (gone.size() + inserted_before.size() <= kFewMoves) return;
        table.assign(old_slots, kGone);
        size_t g = 0, i = 0;
        for (uint32_t s = 0; s < old_slots; ++s) {
            for (; i < inserted_before.size() && inserted_before[i] <= s; ++i) {}
            if (g < gone.size() && gone[g] == s) {
                ++g;
                continue;
            }
            table[s] = static_cast<uint32_t>(s + i - g);
        }
    }
    // Nothing is gone and few edges came: a slot moves by the count of insertions at or
    // before it, counted without branches.
    bool only_few_insertions() const { return gone.empty() && inserted_before.size() <= 8; }
    uint32_t shifted(uint32_t s) const {
        uint32_t by = 0;
        for (uint32_t p : inserted_before) by += p <= s;
        return s + by;
    }
    uint32_t operator()(uint32_t s) const {
        if (!table.empty()) return table[s];
        auto g = std::ranges::lower_bound(gone, s);
        if (g != gone.end() && *g == s) return kGone;
        auto i = std::ranges::upper_bound(inserted_before, s);
        return static_cast<uint32_t>(s + (i - inserted_before.begin()) - (g - gone.begin()));
    }
};

namespace {

using Kind = TopologyChanges::Kind;

// The changes reduced to their net effect: what was created and survives, what existed and
// was deleted.
struct NetChanges {
    std::vector<NodeId> created_nodes;  // ascending
    boost::unordered_flat_set<uint64_t> deleted_nodes;
    std::vector<TopologyChanges::Change> created_edges;  // commit order
    boost::unordered_flat_set<uint64_t> deleted_edges;
    std::vector<NodeId> deleted_edge_sources;
};

std::optional<NetChanges> net_changes(const TopologyChanges& changes, const NodeIndex& old) {
    NetChanges net;
    boost::unordered_flat_set<uint64_t> created_nodes;
    boost::unordered_flat_map<uint64_t, size_t> created_edge_at;
    std::vector<char> edge_survives;
    for (const auto& change : changes.changes) {
        switch (change.kind) {
            case Kind::CreateNode:
                // A node the old graph has cannot be created again: the list does not fit.
                if (old.find(change.node) != kNoIndex) return std::nullopt;
                created_nodes.insert(change.node.value);
                break;
            case Kind::DeleteNode:
                if (!created_nodes.erase(change.node.value)) {
                    net.deleted_nodes.insert(change.node.value);
                }
                break;
            case Kind::CreateEdge:
                created_edge_at[change.edge.value] = net.created_edges.size();
                net.created_edges.push_back(change);
                edge_survives.push_back(1);
                break;
            case Kind::DeleteEdge:
                if (auto it = created_edge_at.find(change.edge.value); it != created_edge_at.end()) {
                    edge_survives[it->second] = 0;
                } else {
                    net.deleted_edges.insert(change.edge.value);
                    net.deleted_edge_sources.push_back(change.node);
                }
                break;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < net.created_edges.size(); ++i) {
        if (edge_survives[i]) net.created_edges[kept++] = net.created_edges[i];
    }
    net.created_edges.resize(kept);
    net.created_nodes.reserve(created_nodes.size());
    for (uint64_t id : created_nodes) net.created_nodes.emplace_back(id);
    std::ranges::sort(net.created_nodes);
    return net;
}

// Surviving old nodes merged with the created ones, all ascending; fills both directions of
// the position mapping (kNoIndex: deleted, or created).
std::vector<NodeId> merged_nodes(const std::vector<NodeId>& old_nodes, const NetChanges& net,
                                 std::vector<Index>& remap, std::vector<Index>& old_of) {
    const auto& created = net.created_nodes;
    std::vector<NodeId> nodes;
    nodes.reserve(old_nodes.size() + created.size());
    remap.assign(old_nodes.size(), kNoIndex);
    old_of.clear();
    old_of.reserve(old_nodes.size() + created.size());
    size_t c = 0;
    auto add_created_below = [&](NodeId bound, bool unbounded) {
        for (; c < created.size() && (unbounded || created[c] < bound); ++c) {
            nodes.push_back(created[c]);
            old_of.push_back(kNoIndex);
        }
    };
    for (Index u = 0; u < old_nodes.size(); ++u) {
        add_created_below(old_nodes[u], false);
        if (net.deleted_nodes.contains(old_nodes[u].value)) continue;
        remap[u] = static_cast<Index>(nodes.size());
        nodes.push_back(old_nodes[u]);
        old_of.push_back(u);
    }
    add_created_below(NodeId{}, true);
    return nodes;
}

}  // namespace

std::optional<GraphSnapshot> GraphSnapshot::patched(const TopologyChanges& changes) const {
    const std::vector<NodeId>& old_nodes = nodes();
    if (!std::ranges::is_sorted(old_nodes)) return std::nullopt;
    auto net = net_changes(changes, index_);
    if (!net) return std::nullopt;

    std::vector<Index> remap, old_of;
    GraphSnapshot g;
    g.index_ = NodeIndex(merged_nodes(old_nodes, *net, remap, old_of));
    // Old nodes keep their positions when none goes and every new one comes after them.
    const bool same_positions =
        net->deleted_nodes.empty() && (net->created_nodes.empty() || old_nodes.empty() ||
                                       net->created_nodes.front() > old_nodes.back());

    std::vector<PlacedEdge> placed;
    for (const auto& e : net->created_edges) {
        const Index u = g.index_.find(e.node);
        const Index v = g.index_.find(e.target);
        if (u != kNoIndex && v != kNoIndex) placed.push_back({u, v, e.edge});
    }
    std::ranges::stable_sort(placed, {}, &PlacedEdge::source);
    // Old lists that may lose an edge are filtered edge by edge; the others are copied whole.
    std::vector<char> loses_edge(old_nodes.size(), 0);
    for (NodeId source : net->deleted_edge_sources) {
        if (Index u = index_.find(source); u != kNoIndex) loses_edge[u] = 1;
    }

    const size_t n = g.node_count();
    const bool reverse = has_reverse();
    SlotMoves moves;
    if (reverse) {
        for (Index u = 0; u < old_nodes.size(); ++u) {
            for (size_t s = out_begin(u); remap[u] == kNoIndex && s < out_end(u); ++s) {
                moves.gone.push_back(static_cast<uint32_t>(s));
            }
        }
    }
    g.out_offsets_.assign(n + 1, 0);
    g.targets_.reserve(edge_count() + placed.size());
    g.edges_.reserve(edge_count() + placed.size());
    size_t next = 0;
    size_t old_cursor = 0;  // the old slot the next created edges go before
    for (Index i = 0; i < n; ++i) {
        if (const Index u = old_of[i]; u != kNoIndex) {
            const size_t begin = out_begin(u), end = out_end(u);
            old_cursor = end;
            if (same_positions && !loses_edge[u]) {
                g.targets_.insert(g.targets_.end(), targets_.begin() + begin, targets_.begin() + end);
                g.edges_.insert(g.edges_.end(), edges_.begin() + begin, edges_.begin() + end);
            } else {
                for (size_t s = begin; s < end; ++s) {
                    const Index v = remap[targets_[s]];
                    if (v == kNoIndex ||
                        (loses_edge[u] && net->deleted_edges.contains(edges_[s].value))) {
                        if (reverse) moves.gone.push_back(static_cast<uint32_t>(s));
                        continue;
                    }
                    g.targets_.push_back(v);
                    g.edges_.push_back(edges_[s]);
                }
            }
        }
        for (; next < placed.size() && placed[next].source == i; ++next) {
            placed[next].slot = static_cast<uint32_t>(g.targets_.size());
            g.targets_.push_back(placed[next].target);
            g.edges_.push_back(placed[next].edge);
            if (reverse) moves.inserted_before.push_back(static_cast<uint32_t>(old_cursor));
        }
        g.out_offsets_[i + 1] = g.targets_.size();
    }
    if (reverse) {
        moves.finish(edge_count());
        g.patch_reverse(*this, old_of, remap, same_positions, moves, placed);
    }
    g.history_ = history_;
    g.history_.advance(changes);
    g.components_ = components_;
    return g;
}

// Reverse lists: each old in-list with its slots moved to the new forward slots, the created
// edges merged in by (source, slot), which is where a fresh build puts them.
void GraphSnapshot::patch_reverse(const GraphSnapshot& old, const std::vector<Index>& old_of,
                                  const std::vector<Index>& remap, bool same_sources,
                                  const SlotMoves& moves, std::vector<PlacedEdge>& placed) {
    std::ranges::sort(placed, {}, [](const PlacedEdge& e) {
        return std::tuple(e.target, e.source, e.slot);
    });
    const size_t n = node_count();
    in_offsets_.assign(n + 1, 0);
    sources_.resize(edge_count());
    in_slot_of_.resize(edge_count());
    size_t at = 0;
    size_t next = 0;
    for (Index v = 0; v < n; ++v) {
        auto add_created_before = [&](Index source, uint32_t slot) {
            for (; next < placed.size() && placed[next].target == v &&
                   std::pair(placed[next].source, placed[next].slot) < std::pair(source, slot);
                 ++next, ++at) {
                sources_[at] = placed[next].source;
                in_slot_of_[at] = placed[next].slot;
            }
        };
        const Index u = old_of[v];
        const size_t begin = u == kNoIndex ? 0 : old.in_offsets_[u];
        const size_t end = u == kNoIndex ? 0 : old.in_offsets_[u + 1];
        const bool receives = next < placed.size() && placed[next].target == v;
        if (!receives && same_sources && moves.only_few_insertions()) {
            // The common case of a small patch: the list as it was, its slots shifted.
            std::copy(old.sources_.begin() + begin, old.sources_.begin() + end,
                      sources_.begin() + at);
            for (size_t k = begin; k < end; ++k) {
                in_slot_of_[at++] = moves.shifted(old.in_slot_of_[k]);
            }
        } else {
            for (size_t k = begin; k < end; ++k) {
                const uint32_t slot = moves(old.in_slot_of_[k]);
                if (slot == SlotMoves::kGone) continue;
                const Index source = remap[old.sources_[k]];
                add_created_before(source, slot);
                sources_[at] = source;
                in_slot_of_[at++] = slot;
            }
        }
        add_created_before(kNoIndex, UINT32_MAX);
        in_offsets_[v + 1] = at;
    }
}

// In place: each edge change moves the tails of the arrays by one entry, which for a handful
// of changes costs less than writing a whole new graph.
bool GraphSnapshot::patch_in_place(const TopologyChanges& changes) {
    auto net = net_changes(changes, index_);
    if (!net || !net->deleted_nodes.empty() ||
        net->created_edges.size() + net->deleted_edges.size() > kFewInPlaceChanges ||
        !index_.append(net->created_nodes)) {
        return false;
    }
    // New nodes come last, with empty lists for now.
    out_offsets_.resize(out_offsets_.size() + net->created_nodes.size(), out_offsets_.back());
    if (has_reverse()) {
        in_offsets_.resize(in_offsets_.size() + net->created_nodes.size(), in_offsets_.back());
    }
    for (const auto& change : changes.changes) {
        if (change.kind == Kind::DeleteEdge && net->deleted_edges.contains(change.edge.value)) {
            remove_edge(change.node, change.edge);
        }
    }
    for (const auto& e : net->created_edges) {
        const Index u = index_.find(e.node);
        const Index v = index_.find(e.target);
        if (u != kNoIndex && v != kNoIndex) append_edge(u, v, e.edge);
    }
    history_.advance(changes);
    return true;
}

void GraphSnapshot::remove_edge(NodeId source, EdgeId edge) {
    const Index u = index_.find(source);
    if (u == kNoIndex) return;
    size_t s = out_begin(u);
    while (s < out_end(u) && edges_[s] != edge) ++s;
    if (s == out_end(u)) return;
    const Index v = targets_[s];
    targets_.erase(targets_.begin() + s);
    edges_.erase(edges_.begin() + s);
    for (size_t i = u + 1; i < out_offsets_.size(); ++i) --out_offsets_[i];
    if (!has_reverse()) return;
    size_t k = in_offsets_[v];
    while (k < in_offsets_[v + 1] && in_slot_of_[k] != s) ++k;
    sources_.erase(sources_.begin() + k);
    in_slot_of_.erase(in_slot_of_.begin() + k);
    for (size_t i = v + 1; i < in_offsets_.size(); ++i) --in_offsets_[i];
    for (uint32_t& slot : in_slot_of_) slot -= slot > s;
}

void GraphSnapshot::append_edge(Index u, Index v, EdgeId edge) {
    const size_t s = out_end(u);
    targets_.insert(targets_.begin() + s, v);
    edges_.insert(edges_.begin() + s, edge);
    for (size_t i = u + 1; i < out_offsets_.size(); ++i) ++out_offsets_[i];
    if (!has_reverse()) return;
    for (uint32_t& slot : in_slot_of_) slot += slot >= s;
    // After the in-edges of lower sources and of u's earlier slots: where a build puts it.
    size_t k = in_offsets_[v];
    const size_t end = in_offsets_[v + 1];
    while (k < end && std::pair(sources_[k], in_slot_of_[k]) < std::pair(u, uint32_t(s))) ++k;
    sources_.insert(sources_.begin() + k, u);
    in_slot_of_.insert(in_slot_of_.begin() + k, static_cast<uint32_t>(s));
    for (size_t i = v + 1; i < in_offsets_.size(); ++i) ++in_offsets_[i];
}

}  // namespace korvane::algo
