/*
 * Implements overlay entries, the change operations and savepoint undo. Changes go through
 * change_node and change_edge. On first touch they create an entry copied from the view. While a
 * savepoint is open, they push the entry's previous state on the undo log once per generation.
 * savepoint bumps the generation and records sizes and counters, and rollback_to replays undo
 * records newest first and restores them.
 */
#include "storage/tx_overlay.h"

#include <algorithm>
#include <iterator>

#include "storage/read_view.h"

namespace korvane {

namespace {

// Entry properties are kept in ascending key id, which this binary search relies on.
const Value* find_keyed(const EntryProperties& properties, uint32_t key) {
    auto it = std::lower_bound(properties.begin(), properties.end(), key,
                               [](const auto& p, uint32_t k) { return p.first < k; });
    return it != properties.end() && it->first == key ? &it->second : nullptr;
}

}  // namespace

const Value* OverlayNode::property(uint32_t key) const { return find_keyed(properties, key); }

bool OverlayNode::has_label(uint32_t label) const {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

const Value* OverlayEdge::property(uint32_t key) const { return find_keyed(properties, key); }

TxOverlay::Savepoint TxOverlay::savepoint() {
    // A new generation makes every existing entry's generation stale, so each entry's first change
    // after this point saves its image.
    ++generation_;
    ++open_savepoints_;
    return {undo_.size(),   created_nodes_.size(), created_edges_.size(), node_delta_,
            edge_delta_,    deleted_nodes_,        deleted_edges_};
}

void TxOverlay::release(const Savepoint&) {
    // Images saved since the outermost savepoint are needed only to roll back to it.
    if (--open_savepoints_ == 0) undo_.clear();
}

void TxOverlay::rollback_to(const Savepoint& savepoint) {
    // Newest first, so an entry saved in several generations ends in the state it had at this
    // savepoint; ids created since are then cut from the creation lists.
    while (undo_.size() > savepoint.undo_size) {
        undo(undo_.back());
        undo_.pop_back();
    }
    created_nodes_.resize(savepoint.created_nodes);
    created_edges_.resize(savepoint.created_edges);
    node_delta_ = savepoint.node_delta;
    edge_delta_ = savepoint.edge_delta;
    deleted_nodes_ = savepoint.deleted_nodes;
    deleted_edges_ = savepoint.deleted_edges;
    // The rollback ends this savepoint, as a release would.
    --open_savepoints_;
    // Entries restored from images carry old generations; a fresh one makes the next change of
    // any entry save its image again.
    ++generation_;
}

void TxOverlay::undo(Undo& entry) {
    std::visit(
        [&](auto& u) {
            using U = std::decay_t<decltype(u)>;
            if constexpr (std::is_same_v<U, NodeUndo>) {
                // A saved image restores the entry; an empty one means the entry did not exist at
                // the save, so it is erased.
                if (u.before) {
                    nodes_[u.id] = std::move(*u.before);
                } else {
                    nodes_.erase(u.id);
                }
            } else if constexpr (std::is_same_v<U, EdgeUndo>) {
                if (u.before) {
                    edges_[u.id] = std::move(*u.before);
                } else {
                    edges_.erase(u.id);
                }
            } else {
                // Created edges are appended to both endpoint lists and undone in reverse order,
                // so the last element is always the edge being undone. A self-loop pops out and
                // then in of the same record, and a record is erased once both lists are empty so
                // added_edges returns null.
                for (auto [node, outgoing] : {std::pair{u.src, true}, std::pair{u.dst, false}}) {
                    auto it = adjacency_.find(node);
                    auto& list = outgoing ? it->second.out : it->second.in;
                    list.pop_back();
                    if (it->second.out.empty() && it->second.in.empty()) adjacency_.erase(it);
                }
            }
        },
        entry);
}

void TxOverlay::create_node(NodeId id, std::vector<uint32_t> labels, KeyedProperties properties) {
    // An image with no state makes rollback erase the entry.
    if (recording()) undo_.push_back(NodeUndo{id.value, std::nullopt});
    OverlayNode& entry = nodes_[id.value];
    entry.created = true;
    entry.labels.assign(labels.begin(), labels.end());
    entry.properties.assign(std::make_move_iterator(properties.begin()),
                            std::make_move_iterator(properties.end()));
    entry.generation = generation_;
    created_nodes_.push_back(id);
    ++node_delta_;
}

void TxOverlay::create_edge(EdgeId id, NodeId src, NodeId dst, uint32_t type_id,
                            KeyedProperties properties) {
    if (recording()) {
        undo_.push_back(EdgeUndo{id.value, std::nullopt});
        // Pushed after the EdgeUndo, so rollback removes the adjacency before erasing the edge
        // entry.
        undo_.push_back(AdjacencyUndo{src.value, dst.value});
    }
    OverlayEdge& entry = edges_[id.value];
    entry.created = true;
    // Per the header, this lifetime makes the created edge visible at every snapshot.
    entry.ends.life = Lifetime{0, kNeverEpoch, 0};
    entry.ends.src = src;
    entry.ends.dst = dst;
    entry.ends.type_id = type_id;
    entry.properties.assign(std::make_move_iterator(properties.begin()),
                            std::make_move_iterator(properties.end()));
    entry.generation = generation_;
    adjacency_[src.value].out.push_back(id);
    adjacency_[dst.value].in.push_back(id);
    created_edges_.push_back(id);
    ++edge_delta_;
}

namespace {

// An entry as copied: its map slot (or undo record) and its property slots.
template <typename Entry>
uint64_t copy_bytes(size_t properties) {
    // The entry, two 64-bit words for its map slot or undo record, and one slot per property; for
    // example 3 properties cost sizeof(Entry) + 16 + 3 property slots.
    return sizeof(Entry) + 2 * sizeof(uint64_t) +
           properties * sizeof(typename EntryProperties::value_type);
}

}  // namespace

uint64_t TxOverlay::node_copy_bytes(const ReadView& view, NodeId id) const {
    auto it = nodes_.find(id.value);
    if (it != nodes_.end()) {
        const OverlayNode& entry = it->second;
        // Zero when nothing is recorded or the image was already saved in this generation, since
        // change_node then copies nothing; otherwise the whole entry, labels included, goes on the
        // undo log.
        if (!recording() || entry.generation == generation_) return 0;
        return copy_bytes<OverlayNode>(entry.properties.size()) +
               entry.labels.size() * sizeof(uint32_t);
    }
    // No entry yet: the first change copies the visible properties from the view.
    size_t properties = 0;
    view.for_each_node_property(id, [&](uint32_t, const Value&) { ++properties; });
    return copy_bytes<OverlayNode>(properties);
}

uint64_t TxOverlay::edge_copy_bytes(const ReadView& view, EdgeId id) const {
    auto it = edges_.find(id.value);
    if (it != edges_.end()) {
        if (!recording() || it->second.generation == generation_) return 0;
        return copy_bytes<OverlayEdge>(it->second.properties.size());
    }
    size_t properties = 0;
    view.for_each_edge_property(id, [&](uint32_t, const Value&) { ++properties; });
    return copy_bytes<OverlayEdge>(properties);
}

OverlayNode& TxOverlay::change_node(const ReadView& view, NodeId id) {
    auto it = nodes_.find(id.value);
    if (it != nodes_.end()) {
        // The image is saved once per generation; stamping the entry afterwards stops later
        // changes in the same generation from saving it again.
        if (recording() && it->second.generation != generation_) {
            undo_.push_back(NodeUndo{id.value, it->second});
            it->second.generation = generation_;
        }
        return it->second;
    }
    // First change of an existing node: copy its snapshot state.
    if (recording()) undo_.push_back(NodeUndo{id.value, std::nullopt});
    OverlayNode entry;
    view.node_labels(id, entry.labels);
    view.for_each_node_property(
        id, [&](uint32_t key, const Value& value) { entry.properties.emplace_back(key, value); });
    entry.generation = generation_;
    // Emplacing can move entries in the flat map, so earlier pointers into nodes_ are invalid
    // after this call.
    return nodes_.emplace(id.value, std::move(entry)).first->second;
}

OverlayEdge& TxOverlay::change_edge(const ReadView& view, EdgeId id) {
    auto it = edges_.find(id.value);
    if (it != edges_.end()) {
        if (recording() && it->second.generation != generation_) {
            undo_.push_back(EdgeUndo{id.value, it->second});
            it->second.generation = generation_;
        }
        return it->second;
    }
    if (recording()) undo_.push_back(EdgeUndo{id.value, std::nullopt});
    OverlayEdge entry;
    // An edge not visible in the view keeps default ends.
    if (const EdgeSlot* slot = view.edge(id)) entry.ends = *slot;
    view.for_each_edge_property(
        id, [&](uint32_t key, const Value& value) { entry.properties.emplace_back(key, value); });
    entry.generation = generation_;
    return edges_.emplace(id.value, std::move(entry)).first->second;
}

void TxOverlay::delete_node(const ReadView& view, NodeId id) {
    // Deleting goes through change_node, so the deletion is saved for undo like any change. A
    // created node that is deleted stays in created_nodes_ with its entry marked deleted, and its
    // +1 and -1 to the delta cancel.
    OverlayNode& entry = change_node(view, id);
    entry.deleted = true;
    --node_delta_;
    ++deleted_nodes_;
}

void TxOverlay::delete_edge(const ReadView& view, EdgeId id) {
    // As with nodes, the edge's prior state is saved for undo before it is marked deleted.
    OverlayEdge& entry = change_edge(view, id);
    entry.deleted = true;
    --edge_delta_;
    ++deleted_edges_;
}

}  // namespace korvane
