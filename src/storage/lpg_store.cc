/*
 * Applies committed changes to the graph: node and edge slots with lifetimes, per-node adjacency
 * lists, per-label member bitsets, property storage and property indexes. Each mutator takes the
 * commit epoch and, when history is retained, saves a before-image on the entity's first change in
 * that epoch. It then updates the slot, the properties and, through reindex, the indexes. While
 * history is retained, steps that would hide data from older snapshots are queued instead, and
 * purge_deferred performs them later: unlinking deleted edges, clearing label bits and dropping
 * index entries. Bulk loads insert edges unlinked and build the adjacency lists afterwards with
 * link_edges.
 */
#include "storage/lpg_store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace korvane {

// The next-id counter is raised so that a later allocation cannot reuse this id. Id 7 with the
// counter at 5 sets it to 8; a lower id leaves the counter as it is.
NodeSlot& LpgStore::grow_nodes(uint64_t id) {
    nodes_.resize_at_least(id + 1);
    if (id >= next_node_id_.load()) next_node_id_.store(id + 1);
    return nodes_[id];
}

EdgeSlot& LpgStore::grow_edges(uint64_t id) {
    edges_.resize_at_least(id + 1);
    if (id >= next_edge_id_.load()) next_edge_id_.store(id + 1);
    return edges_[id];
}

// Returns null for an id past the table, a slot never created, or an entity already deleted.
NodeSlot* LpgStore::live_node(NodeId id) {
    if (id.value >= nodes_.size()) return nullptr;
    NodeSlot& slot = nodes_[id.value];
    return slot.life.alive() ? &slot : nullptr;
}

EdgeSlot* LpgStore::live_edge(EdgeId id) {
    if (id.value >= edges_.size()) return nullptr;
    EdgeSlot& slot = edges_[id.value];
    return slot.life.alive() ? &slot : nullptr;
}

// An entity created by the committing unit itself needs no image: no snapshot before `epoch`
// sees it at all.
void LpgStore::save_node_image(NodeId id, const NodeSlot& slot, uint64_t epoch) {
    // Only the first change in an epoch saves an image, so the image holds the state before the
    // whole commit rather than before some later step of it.
    if (!retain_history_ || slot.life.created == epoch || node_history_.has_image(id.value, epoch)) {
        return;
    }
    BeforeImage image;
    image.replaced_at = epoch;
    auto labels = slot.labels.ids();
    image.labels.assign(labels.begin(), labels.end());
    node_properties_.for_each_of(id.value, [&](uint32_t key, const Value& v) {
        image.properties.emplace_back(key, v);
    });
    node_history_.add(id.value, std::move(image));
}

void LpgStore::save_edge_image(EdgeId id, uint64_t epoch) {
    if (!retain_history_ || edges_[id.value].life.created == epoch ||
        edge_history_.has_image(id.value, epoch)) {
        return;
    }
    BeforeImage image;
    image.replaced_at = epoch;
    edge_properties_.for_each_of(id.value, [&](uint32_t key, const Value& v) {
        image.properties.emplace_back(key, v);
    });
    edge_history_.add(id.value, std::move(image));
}

void LpgStore::insert_node(NodeId id, std::span<const uint32_t> labels, uint64_t epoch) {
    NodeSlot& slot = grow_nodes(id.value);
    // Labels left in the slot are dropped before the new ones go in.
    slot.life = Lifetime{epoch, kNeverEpoch, epoch};
    slot.labels.clear();
    for (uint32_t label : labels) {
        // carries also reads the slot's own labels after the bit test. A bit still set from an
        // earlier node with this id therefore does not make a new label look present.
        if (carries(id, slot, label)) continue;  // written twice
        slot.labels.append(label);
        if (label >= label_index_.size()) label_index_.resize(label + 1);
        label_index_[label].set(id.value);
    }
    ++live_nodes_;
    // topology_epoch_ only moves forward, even if a smaller epoch arrives later.
    topology_epoch_ = std::max(topology_epoch_, epoch);
}

void LpgStore::insert_edge(EdgeId id, NodeId src, NodeId dst, uint32_t type_id, uint64_t epoch) {
    EdgeSlot& slot = grow_edges(id.value);
    // Replayed logs of older writers may name endpoints that never existed.
    nodes_.resize_at_least(std::max(src.value, dst.value) + 1);
    slot.life = Lifetime{epoch, kNeverEpoch, epoch};
    topology_epoch_ = std::max(topology_epoch_, epoch);
    slot.src = src;
    slot.dst = dst;
    slot.type_id = type_id;
    link_edge(id, slot);
    ++live_edges_;
}

void LpgStore::link_edge(EdgeId id, const EdgeSlot& slot) {
    EdgeList& out = nodes_[slot.src.value].out;
    EdgeList& in = nodes_[slot.dst.value].in;
    // Lists stay in id order only while each push exceeds the list's last entry. Pushing 5 after 9
    // clears the store-wide flag, and nothing here sets it back.
    if ((!out.empty() && out.back() > id) || (!in.empty() && in.back() > id)) {
        adjacency_in_id_order_ = false;
    }
    // A self-loop lands in both the out and in lists of the same node.
    out.push_back(id);
    in.push_back(id);
}

void LpgStore::insert_edge_unlinked(EdgeId id, NodeId src, NodeId dst, uint32_t type_id,
                                    uint64_t epoch) {
    // Neither the node table nor any adjacency list is touched, so the edge cannot be traversed
    // until link_edges covers its id.
    edges_.resize_at_least(id.value + 1);
    EdgeSlot& slot = edges_[id.value];
    slot.life = Lifetime{epoch, kNeverEpoch, epoch};
    topology_epoch_ = std::max(topology_epoch_, epoch);
    slot.src = src;
    slot.dst = dst;
    slot.type_id = type_id;
    ++live_edges_;
}

// Fills the lists of one direction (`list` of each node, reached through the edge's `end`)
// with the live edges of [begin, end_id), in two passes over the edge slots, both in id order:
// one counts each node's new entries so that every list grows once, one writes them. Only the
// lists are touched at random, never a slot. False when some list held a later id already.
bool LpgStore::fill_lists(uint64_t begin, uint64_t end_id, EdgeList NodeSlot::*list,
                          NodeId EdgeSlot::*end) {
    std::vector<uint32_t> count(nodes_.size());
    for (uint64_t id = begin; id < end_id; ++id) {
        const EdgeSlot& slot = edges_[id];
        if (slot.life.alive()) ++count[(slot.*end).value];
    }
    bool in_order = true;
    std::vector<EdgeId*> at(nodes_.size());
    for (uint64_t node = 0; node < nodes_.size(); ++node) {
        if (count[node] == 0) continue;
        EdgeList& edges = nodes_[node].*list;
        // An existing entry at or above begin means the new ids would follow a larger one, so this
        // direction is out of id order.
        if (!edges.empty() && edges.back().value >= begin) in_order = false;
        // extend grows each list once, to its final size, and returns the new tail, which the next
        // loop fills through at[node]. A node with 3 new edges gets 3 slots, and its cursor
        // advances 3 times.
        at[node] = edges.extend(count[node]).data();
    }
    for (uint64_t id = begin; id < end_id; ++id) {
        const EdgeSlot& slot = edges_[id];
        if (slot.life.alive()) *at[(slot.*end).value]++ = EdgeId{id};
    }
    return in_order;
}

void LpgStore::link_edges(uint64_t begin, uint64_t end) {
    // The range is clamped to the edge table, so an end past it is harmless, and an empty range
    // does nothing.
    end = std::min<uint64_t>(end, edges_.size());
    if (begin >= end) return;
    // For example, 100 edges among 1000 nodes gives 400 < 1000, so those edges are linked one at a
    // time.
    if ((end - begin) * 4 < nodes_.size()) {
        // Few edges among many nodes: per-node counts would cost more than they save.
        for (uint64_t id = begin; id < end; ++id) {
            const EdgeSlot& slot = edges_[id];
            if (slot.life.alive()) link_edge(EdgeId{id}, slot);
        }
        return;
    }
    // The two directions write disjoint lists: the outgoing ones on a thread of their own,
    // whose failure (out of memory) reaches the caller as it would without the thread.
    bool out_in_order = true;
    std::exception_ptr out_failed;
    auto fill_outgoing = [&] {
        try {
            out_in_order = fill_lists(begin, end, &NodeSlot::out, &EdgeSlot::src);
        } catch (...) {
            out_failed = std::current_exception();
        }
    };
    std::thread outgoing;
    try {
        outgoing = std::thread(fill_outgoing);
    } catch (const std::system_error&) {
        // If no thread can be started, the outgoing lists are filled here, before the incoming
        // ones.
        fill_outgoing();
    }
    bool in_in_order = true;
    std::exception_ptr in_failed;
    try {
        in_in_order = fill_lists(begin, end, &NodeSlot::in, &EdgeSlot::dst);
    } catch (...) {
        in_failed = std::current_exception();
    }
    // The join must come before any rethrow, because fill_outgoing writes locals of this frame. An
    // outgoing failure is reported ahead of an incoming one.
    if (outgoing.joinable()) outgoing.join();
    if (out_failed) std::rethrow_exception(out_failed);
    if (in_failed) std::rethrow_exception(in_failed);
    if (!out_in_order || !in_in_order) adjacency_in_id_order_ = false;
}

// Removes the edge from the lists of its endpoints, except those of `keep_lists_of`, whose
// lists the caller clears whole.
void LpgStore::unlink_edge(EdgeId id, const EdgeSlot& slot, NodeId keep_lists_of) {
    if (slot.src != keep_lists_of) nodes_[slot.src.value].out.erase(id);
    if (slot.dst != keep_lists_of) nodes_[slot.dst.value].in.erase(id);
}

bool LpgStore::delete_edge(EdgeId id, uint64_t epoch) {
    EdgeSlot* slot = live_edge(id);
    if (!slot) return false;
    // The image and unindex_all both read the edge's properties, so both must run before
    // remove_all.
    save_edge_image(id, epoch);
    slot->life.deleted = epoch;
    slot->life.changed = epoch;
    topology_epoch_ = std::max(topology_epoch_, epoch);
    unindex_all(true, id.value);
    edge_properties_.remove_all(id.value);
    // With history retained, the edge stays in both lists so older snapshots can still traverse
    // it; purge_deferred unlinks it later.
    if (retain_history_) {
        pending_edges_.push_back(id);
    } else {
        unlink_edge(id, *slot, NodeId{});
    }
    --live_edges_;
    return true;
}

bool LpgStore::delete_node(NodeId id, uint64_t epoch, std::vector<EdgeId>* deleted_edges) {
    NodeSlot* slot = live_node(id);
    if (!slot) return false;
    topology_epoch_ = std::max(topology_epoch_, epoch);
    // Incident edges go first; a self-loop is in both lists but is deleted once.
    for (const EdgeList* list : {&slot->out, &slot->in}) {
        for (EdgeId edge : list->ids()) {
            EdgeSlot* e = live_edge(edge);
            // An edge already deleted but still listed, or a self-loop seen a second time, finds
            // no live slot and is skipped.
            if (!e) continue;
            save_edge_image(edge, epoch);
            e->life.deleted = epoch;
            e->life.changed = epoch;
            unindex_all(true, edge.value);
            edge_properties_.remove_all(edge.value);
            --live_edges_;
            if (deleted_edges) deleted_edges->push_back(edge);
            if (retain_history_) {
                pending_edges_.push_back(edge);
            } else {
                // This node's own lists are left alone. Erasing from them would shift the list
                // being iterated, and they are replaced whole below anyway.
                unlink_edge(edge, *e, id);
            }
        }
    }
    // Deleting the edges changed neither this node's labels nor its properties, so the image still
    // shows the node as it was before the commit.
    save_node_image(id, *slot, epoch);
    slot->life.deleted = epoch;
    slot->life.changed = epoch;
    // With history retained, the bits stay set for older snapshots and are queued. purge_deferred
    // clears each one if the node is then gone or lacks the label.
    for (uint32_t label : slot->labels.ids()) {
        if (retain_history_) {
            pending_labels_.emplace_back(id, label);
        } else {
            label_index_[label].reset(id.value);
        }
    }
    slot->labels.clear();
    // Retained lists keep the deleted edges that older snapshots may still walk.
    if (!retain_history_) {
        slot->out = EdgeList();
        slot->in = EdgeList();
    }
    // The properties are unindexed before they are removed, because reindex needs the old values.
    unindex_all(false, id.value);
    node_properties_.remove_all(id.value);
    --live_nodes_;
    return true;
}

// A label's members include every node that carries it (and, while old snapshots may read them,
// some that carried it once): a clear bit answers without reading the node's labels, so adding
// many labels to one node is not quadratic.
bool LpgStore::carries(NodeId id, const NodeSlot& slot, uint32_t label) const {
    if (label >= label_index_.size() || !label_index_[label].test(id.value)) return false;
    return slot.labels.contains(label);
}

bool LpgStore::add_label(NodeId id, uint32_t label, uint64_t epoch) {
    NodeSlot* slot = live_node(id);
    // A label the node already carries returns false, without saving an image or touching changed.
    if (!slot || carries(id, *slot, label)) return false;
    save_node_image(id, *slot, epoch);
    slot->labels.append(label);
    slot->life.changed = epoch;
    if (label >= label_index_.size()) label_index_.resize(label + 1);
    label_index_[label].set(id.value);
    // Only indexes on this label are fed, and only with values the node already holds for their
    // keys.
    property_indexes_.for_each_on_label(label, [&](CatalogIndex& entry) {
        if (const Value* value = node_properties_.get(id.value, entry.key)) {
            entry.index.add(*value, id.value);
        }
    });
    return true;
}

bool LpgStore::remove_label(NodeId id, uint32_t label, uint64_t epoch) {
    NodeSlot* slot = live_node(id);
    if (!slot || !slot->labels.contains(label)) return false;
    save_node_image(id, *slot, epoch);
    slot->labels.erase(label);
    slot->life.changed = epoch;
    // Deferred: the bit and the index entries stay for older snapshots. The entries are queued as
    // stale, and purge_deferred drops each one unless the node has since taken the label and value
    // back.
    if (retain_history_) {
        pending_labels_.emplace_back(id, label);
    } else {
        label_index_[label].reset(id.value);
    }
    property_indexes_.for_each_on_label(label, [&](CatalogIndex& entry) {
        const Value* value = node_properties_.get(id.value, entry.key);
        if (!value) return;
        if (retain_history_) {
            stale_index_entries_.push_back({false, entry.key, id.value, *value});
        } else {
            entry.index.remove(*value, id.value);
        }
    });
    return true;
}

bool LpgStore::set_node_property(NodeId id, uint32_t key, Value value, uint64_t epoch) {
    NodeSlot* slot = live_node(id);
    if (!slot) return false;
    save_node_image(id, *slot, epoch);
    slot->life.changed = epoch;
    // reindex must run before set, because it reads the old value that set replaces. value is also
    // read here, before the move below.
    reindex(false, key, node_properties_.get(id.value, key), &value, id.value);
    node_properties_.set(id.value, key, std::move(value));
    return true;
}

std::optional<Value> LpgStore::remove_node_property(NodeId id, uint32_t key, uint64_t epoch) {
    NodeSlot* slot = live_node(id);
    // A missing value returns nullopt and records no change, not even an image.
    if (!slot || !node_properties_.get(id.value, key)) return std::nullopt;
    save_node_image(id, *slot, epoch);
    slot->life.changed = epoch;
    reindex(false, key, node_properties_.get(id.value, key), nullptr, id.value);
    return node_properties_.remove(id.value, key);
}

bool LpgStore::set_edge_property(EdgeId id, uint32_t key, Value value, uint64_t epoch) {
    EdgeSlot* slot = live_edge(id);
    if (!slot) return false;
    save_edge_image(id, epoch);
    slot->life.changed = epoch;
    reindex(true, key, edge_properties_.get(id.value, key), &value, id.value);
    edge_properties_.set(id.value, key, std::move(value));
    return true;
}

std::optional<Value> LpgStore::remove_edge_property(EdgeId id, uint32_t key, uint64_t epoch) {
    EdgeSlot* slot = live_edge(id);
    if (!slot || !edge_properties_.get(id.value, key)) return std::nullopt;
    save_edge_image(id, epoch);
    slot->life.changed = epoch;
    // As for nodes, the old value is unindexed while storage still holds it, and remove then takes
    // it out and returns it.
    reindex(true, key, edge_properties_.get(id.value, key), nullptr, id.value);
    return edge_properties_.remove(id.value, key);
}

void LpgStore::set_retain_history(bool retain) {
    if (retain == retain_history_) return;
    retain_history_ = retain;
    // Switching history on only flips the flag. Switching it off drops every image and performs
    // all queued unlinks, bit clears and index removals at once.
    if (!retain) {
        node_history_.clear();
        edge_history_.clear();
        purge_deferred();
    }
}

void LpgStore::purge_deferred() {
    for (EdgeId id : pending_edges_) {
        const EdgeSlot& slot = edges_[id.value];
        // The slot still holds its endpoints, and with history on a deleted node keeps its lists,
        // so both ends can be reached.
        unlink_edge(id, slot, NodeId{});
    }
    pending_edges_ = {};
    for (auto [id, label] : pending_labels_) {
        const NodeSlot& slot = nodes_[id.value];
        // A live node that has taken the label back since keeps its bit.
        if (!slot.life.alive() || !slot.labels.contains(label)) label_index_[label].reset(id.value);
    }
    pending_labels_ = {};
    for (const StaleIndexEntry& stale : stale_index_entries_) {
        property_indexes_.for_each_on_key(stale.on_edges, stale.key, [&](CatalogIndex& entry) {
            // The entity may have taken the value (or the label) again since.
            if (!still_listed(entry, stale)) entry.index.remove(stale.value, stale.id);
        });
    }
    stale_index_entries_ = {};
}

bool LpgStore::still_listed(const CatalogIndex& entry, const StaleIndexEntry& stale) const {
    if (stale.on_edges) {
        const EdgeSlot& slot = edges_[stale.id];
        if (!slot.life.alive() || slot.type_id != entry.label) return false;
    } else {
        const NodeSlot& slot = nodes_[stale.id];
        if (!slot.life.alive() || !slot.labels.contains(entry.label)) return false;
    }
    const PropertyStorage& properties = stale.on_edges ? edge_properties_ : node_properties_;
    const Value* now = properties.get(stale.id, stale.key);
    // Values count as the same when their index encodings match, since the encoding is what the
    // index compares.
    return now && PropertyIndex::encode(*now) == PropertyIndex::encode(stale.value);
}

std::span<const uint32_t> LpgStore::index_labels(bool on_edges, uint64_t id) const {
    // An edge's single type serves as its label list. The span points into the edge's slot.
    if (on_edges) return {&edges_[id].type_id, 1};
    return nodes_[id].labels.ids();
}

void LpgStore::reindex(bool on_edges, uint32_t key, const Value* old, const Value* now,
                       uint64_t id) {
    // A key with no index costs one counter lookup.
    if (!property_indexes_.has_key(on_edges, key)) return;
    // A value replaced by one with the same encoding leaves the indexes alone; setting 5 over 5
    // neither removes nor adds.
    if (old && now && PropertyIndex::encode(*old) == PropertyIndex::encode(*now)) return;
    if (old) {
        if (retain_history_) {
            stale_index_entries_.push_back({on_edges, key, id, *old});
        } else {
            property_indexes_.on_unset(on_edges, key, *old, id);
        }
    }
    // The new value is offered with the entity's current labels, and on_set keeps it only in
    // indexes on one of them.
    if (now) property_indexes_.on_set(on_edges, key, *now, id, index_labels(on_edges, id));
}

void LpgStore::unindex_all(bool on_edges, uint64_t id) {
    const PropertyStorage& properties = on_edges ? edge_properties_ : node_properties_;
    properties.for_each_of(id, [&](uint32_t key, const Value& value) {
        reindex(on_edges, key, &value, nullptr, id);
    });
}

CatalogIndex& LpgStore::create_index(IndexDefinition definition, uint64_t epoch) {
    const uint32_t key = property_key_id(definition.property);
    const bool on_edges = definition.on_edges;
    const uint32_t label = on_edges ? edge_type_id(definition.label) : label_id(definition.label);
    const PropertyColumn* column = on_edges ? edge_properties_.column(key)
                                            : node_properties_.column(key);
    // Membership is judged by label or edge type; which entities hold the key comes from the
    // column. The lambda is only used during add, while the captured locals are alive.
    auto member = [&](uint64_t id) {
        if (on_edges) return id < edges_.size() && edges_[id].type_id == label;
        return id < nodes_.size() && nodes_[id].labels.contains(label);
    };
    // The epoch becomes the index's built_epoch, so readers at older snapshots do not use the
    // index.
    return property_indexes_.add(std::move(definition), key, label, epoch, column, member);
}

}  // namespace korvane
