/*
 * Collects one writer's uncommitted changes in two forms: log records in records_, in order, and
 * an overlay that reads see. Each mutation validates the target against a ReadView, returns early
 * on a no-op, charges query memory, appends its records and then updates the overlay. A Savepoint
 * captures the overlay position, record count, deferred plain-delete count and charged bytes, and
 * rollback_to truncates all four together. Plain deletes are not checked for edges when made;
 * check_plain_deletes checks them later. Names of label, type and key ids are fetched from the
 * store once and cached per write set.
 */
#include "engine/write_set.h"

#include <algorithm>

#include <boost/unordered/unordered_flat_set.hpp>

#include "common/query_memory.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane {

namespace {

Error execution_error(std::string message) {
    return Error::query(QueryError{QueryErrorKind::Execution, std::move(message), {}, {}, {}});
}

// The labels in the order first written, each once. Past a few, repeats are found through a
// set, so a node written with thousands of labels costs what they do.
std::vector<uint32_t> without_repeats(const std::vector<uint32_t>& labels) {
    // Up to 16 labels, repeats are found by scanning unique and the set stays unused. Because the
    // choice depends on the whole input size, one path handles every label. Example: {3, 5, 3}
    // gives {3, 5}.
    constexpr size_t kScanned = 16;
    std::vector<uint32_t> unique;
    unique.reserve(labels.size());
    boost::unordered_flat_set<uint32_t> seen;
    for (uint32_t label : labels) {
        const bool repeated = labels.size() <= kScanned
                                  ? std::find(unique.begin(), unique.end(), label) != unique.end()
                                  : !seen.insert(label).second;
        if (!repeated) unique.push_back(label);
    }
    return unique;
}

// Sorts by key id; a later value for a key replaces an earlier one, and null values go.
KeyedProperties normalized(KeyedProperties properties) {
    // The stable sort keeps the written order within a key, so popping the earlier entry keeps the
    // later one. Example: [(2,a),(1,x),(2,b)] becomes [(1,x),(2,b)].
    std::stable_sort(properties.begin(), properties.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    KeyedProperties out;
    out.reserve(properties.size());
    for (auto& property : properties) {
        if (!out.empty() && out.back().first == property.first) out.pop_back();
        out.push_back(std::move(property));
    }
    // Nulls are erased after deduplication, so a later null still cancels an earlier value:
    // [(2,a),(2,null)] gives [].
    std::erase_if(out, [](const auto& p) { return p.second.is_null(); });
    return out;
}

// Sets or, for null, removes `key` in sorted `properties`; false when nothing changes.
bool assign(EntryProperties& properties, uint32_t key, Value value) {
    // Requires properties sorted by key; inserting at the lower bound keeps them sorted.
    auto it = std::lower_bound(properties.begin(), properties.end(), key,
                               [](const auto& p, uint32_t k) { return p.first < k; });
    const bool present = it != properties.end() && it->first == key;
    if (value.is_null()) {
        if (!present) return false;
        properties.erase(it);
        return true;
    }
    if (present) {
        // Only identical values (same kind too) are a no-op: 1 and 1.0 are different values.
        if (it->second.kind() == value.kind() && it->second == value) return false;
        it->second = std::move(value);
    } else {
        properties.insert(it, {key, std::move(value)});
    }
    return true;
}

// A change's log record with its share of the overlay's entry and undo log.
constexpr uint64_t kChangeBytes = sizeof(wal::WalRecord) + 96;

// A property change: its record, and the value held by the record and the overlay (which
// share any text or list payload).
uint64_t property_bytes(const Value& value) {
    return kChangeBytes + approximate_size(value) + sizeof(Value);
}

uint64_t properties_bytes(const KeyedProperties& properties) {
    uint64_t bytes = 0;
    for (const auto& [key, value] : properties) bytes += property_bytes(value);
    return bytes;
}

}  // namespace

const SharedText& WriteSet::cached(std::vector<SharedText>& texts, uint32_t id,
                                   SharedText (LpgStore::*fetch)(uint32_t) const,
                                   const LpgStore& store) {
    // Growing the vector adds empty slots. Example: id 7 on an empty cache gives 8 slots, with
    // only slot 7 fetched. The returned reference lasts only until a later call grows the same
    // vector.
    if (id >= texts.size()) texts.resize(id + 1);
    // A name is never empty, so an empty slot is one not fetched yet.
    if (texts[id].size() == 0) texts[id] = (store.*fetch)(id);
    return texts[id];
}

const SharedText& WriteSet::key_text(const LpgStore& store, uint32_t key) {
    return cached(key_texts_, key, &LpgStore::property_key_text, store);
}

const SharedText& WriteSet::label_text(const LpgStore& store, uint32_t label) {
    return cached(label_texts_, label, &LpgStore::label_text, store);
}

const SharedText& WriteSet::type_text(const LpgStore& store, uint32_t type) {
    return cached(type_texts_, type, &LpgStore::edge_type_text, store);
}

void WriteSet::reserve_changes(size_t nodes, size_t edges) {
    overlay_.reserve(nodes, edges);
    // Grows geometrically, so that many small statements of one transaction stay linear.
    const size_t wanted = records_.size() + nodes + edges;
    // Example: with size 90 and capacity 100, 20 more changes want 110, so 200 are reserved.
    if (wanted > records_.capacity()) records_.reserve(std::max(wanted, 2 * records_.capacity()));
}

WriteSet::Savepoint WriteSet::savepoint() {
    return {overlay_.savepoint(), records_.size(), plain_deletes_.size(), bytes_};
}

Status WriteSet::charge(uint64_t bytes) {
    // bytes_ grows only when the reservation succeeds, so a refused charge leaves the total
    // unchanged.
    if (auto ok = reserve_query_memory(bytes); !ok) return ok;
    bytes_ += bytes;
    return {};
}

void WriteSet::charge_anyway(uint64_t bytes) {
    // Used by the operations that return no Status (node creation and deletes), so the charge is
    // not refused.
    charge_query_memory(bytes);
    bytes_ += bytes;
}

// Only the overlay is told; records, plain deletes and bytes stay as they are.
void WriteSet::release(const Savepoint& savepoint) { overlay_.release(savepoint.overlay); }

void WriteSet::rollback_to(const Savepoint& savepoint) {
    overlay_.rollback_to(savepoint.overlay);
    // Records, plain deletes and bytes_ are cut back to the savepoint together with the overlay,
    // keeping the log and the overlay in step.
    records_.resize(savepoint.records);
    plain_deletes_.resize(savepoint.plain_deletes);
    bytes_ = savepoint.bytes;
}

NodeId WriteSet::create_node(LpgStore& store, std::span<const std::string> labels,
                             std::vector<std::pair<std::string, Value>> properties) {
    std::vector<uint32_t> label_ids;
    for (const auto& label : labels) label_ids.push_back(store.label_id(label));
    KeyedProperties keyed;
    keyed.reserve(properties.size());
    for (auto& [key, value] : properties) {
        keyed.emplace_back(store.property_key_id(key), std::move(value));
    }
    return create_node(store, std::move(label_ids), std::move(keyed));
}

NodeId WriteSet::create_node(LpgStore& store, std::vector<uint32_t> labels,
                             KeyedProperties properties) {
    NodeId id = store.allocate_node_id();
    // Only the first occurrence of each label reaches the record, the charge and the overlay.
    std::vector<uint32_t> unique = without_repeats(labels);
    wal::CreateNode record{id, {}};
    for (uint32_t label : unique) record.labels.push_back(label_text(store, label));
    records_.push_back(std::move(record));
    // Normalizing before charging means repeated keys and nulls are neither charged nor logged.
    properties = normalized(std::move(properties));
    charge_anyway(kChangeBytes + unique.size() * sizeof(uint32_t) + properties_bytes(properties));
    for (const auto& [key, value] : properties) {
        // Each property becomes its own record after the CreateNode, in key-id order.
        records_.push_back(wal::SetNodeProperty{id, PropertyKey(key_text(store, key)), value});
    }
    overlay_.create_node(id, std::move(unique), std::move(properties));
    return id;
}

Result<EdgeId> WriteSet::create_edge(const ReadView& view, LpgStore& store, NodeId src,
                                     NodeId dst, uint32_t type_id, KeyedProperties properties) {
    // Both endpoints are checked before anything is charged or an id allocated, so a failure
    // leaves no trace.
    for (NodeId end : {src, dst}) {
        if (auto ok = check_node(view, end); !ok) return std::unexpected(ok.error());
    }
    properties = normalized(std::move(properties));
    if (auto ok = charge(kChangeBytes + properties_bytes(properties)); !ok) {
        return std::unexpected(ok.error());
    }
    EdgeId id = store.allocate_edge_id();
    records_.push_back(wal::CreateEdge{id, src, dst, type_text(store, type_id)});
    for (const auto& [key, value] : properties) {
        records_.push_back(wal::SetEdgeProperty{id, PropertyKey(key_text(store, key)), value});
    }
    overlay_.create_edge(id, src, dst, type_id, std::move(properties));
    return id;
}

Status WriteSet::check_node(const ReadView& view, NodeId id) const {
    // A failure tells a node deleted by this write set apart from one that never existed.
    if (view.has_node(id)) return {};
    const OverlayNode* entry = overlay_.node(id);
    if (entry && entry->deleted) {
        return fail(execution_error("Node " + std::to_string(id.value) + " has been deleted"));
    }
    return fail(Error::node_not_found(id));
}

Status WriteSet::check_edge(const ReadView& view, EdgeId id) const {
    if (view.has_edge(id)) return {};
    const OverlayEdge* entry = overlay_.edge(id);
    if (entry && entry->deleted) {
        return fail(execution_error("Edge " + std::to_string(id.value) + " has been deleted"));
    }
    return fail(Error::edge_not_found(id));
}

Status WriteSet::set_node_property(const ReadView& view, NodeId id, uint32_t key, Value value) {
    if (auto ok = check_node(view, id); !ok) return ok;
    const Value* old = view.node_property(id, key);
    // No-op when removing an absent key, or when setting a value identical in kind and content.
    // Example: 1 over a stored 1.0 differs in kind, so it is written.
    if (value.is_null() ? !old : old && old->kind() == value.kind() && *old == value) return {};
    // The charge adds what overlay_.node_copy_bytes reports for this node, and it happens before
    // any record is added, so a refusal changes nothing.
    if (auto ok = charge(property_bytes(value) + overlay_.node_copy_bytes(view, id)); !ok) {
        return ok;
    }
    PropertyKey name(key_text(view.store(), key));
    if (value.is_null()) {
        records_.push_back(wal::RemoveNodeProperty{id, std::move(name)});
    } else {
        records_.push_back(wal::SetNodeProperty{id, std::move(name), value});
    }
    overlay_.mark_node_key_changed(key);
    // The overlay entry's properties stay sorted by key, and a null removes the key.
    assign(overlay_.change_node(view, id).properties, key, std::move(value));
    return {};
}

Status WriteSet::set_edge_property(const ReadView& view, EdgeId id, uint32_t key, Value value) {
    if (auto ok = check_edge(view, id); !ok) return ok;
    const Value* old = view.edge_property(id, key);
    if (value.is_null() ? !old : old && old->kind() == value.kind() && *old == value) return {};
    if (auto ok = charge(property_bytes(value) + overlay_.edge_copy_bytes(view, id)); !ok) {
        return ok;
    }
    PropertyKey name(key_text(view.store(), key));
    if (value.is_null()) {
        records_.push_back(wal::RemoveEdgeProperty{id, std::move(name)});
    } else {
        records_.push_back(wal::SetEdgeProperty{id, std::move(name), value});
    }
    assign(overlay_.change_edge(view, id).properties, key, std::move(value));
    return {};
}

Status WriteSet::add_label(const ReadView& view, NodeId id, uint32_t label) {
    if (auto ok = check_node(view, id); !ok) return ok;
    // A label the view already carries adds no record, and this is what lets the overlay push_back
    // below without a repeat.
    if (view.node_has_label(id, label)) return {};
    if (auto ok = charge(kChangeBytes + overlay_.node_copy_bytes(view, id)); !ok) return ok;
    records_.push_back(wal::AddLabel{id, label_text(view.store(), label)});
    overlay_.change_node(view, id).labels.push_back(label);
    return {};
}

Status WriteSet::remove_label(const ReadView& view, NodeId id, uint32_t label) {
    if (auto ok = check_node(view, id); !ok) return ok;
    if (!view.node_has_label(id, label)) return {};
    if (auto ok = charge(kChangeBytes + overlay_.node_copy_bytes(view, id)); !ok) return ok;
    records_.push_back(wal::RemoveLabel{id, label_text(view.store(), label)});
    EntryLabels& labels = overlay_.change_node(view, id).labels;
    // Removes every copy of the label from the overlay entry.
    labels.erase(std::remove(labels.begin(), labels.end(), label), labels.end());
    return {};
}

bool WriteSet::delete_edge(const ReadView& view, EdgeId id) {
    // False for an edge that is missing or already deleted. This is how the second listing of a
    // self-loop is skipped.
    if (!view.has_edge(id)) return false;
    charge_anyway(kChangeBytes + overlay_.edge_copy_bytes(view, id));
    records_.push_back(wal::DeleteEdge{id});
    overlay_.delete_edge(view, id);
    return true;
}

bool WriteSet::delete_node(const ReadView& view, NodeId id, DeleteMode mode) {
    if (!view.has_node(id)) return false;
    // Detach deletes the edges first, so their DeleteEdge records come before the DeleteNode.
    if (mode == DeleteMode::Detach) {
        std::vector<EdgeId> edges;
        view.for_each_edge(id, Direction::Both, [&](EdgeId edge, NodeId) { edges.push_back(edge); });
        // A self-loop is listed in both directions; delete_edge skips the second.
        for (EdgeId edge : edges) delete_edge(view, edge);
    } else {
        // Without Detach, remaining edges are not checked here; check_plain_deletes checks them
        // later.
        plain_deletes_.push_back(id);
    }
    charge_anyway(kChangeBytes + overlay_.node_copy_bytes(view, id));
    records_.push_back(wal::DeleteNode{id});
    overlay_.delete_node(view, id);
    return true;
}

// Any edge still listed for a plainly deleted node is an error. The list is cleared only when
// every node passes, so after a failure the same nodes are checked again on the next call.
Status WriteSet::check_plain_deletes(const ReadView& view) {
    for (NodeId id : plain_deletes_) {
        bool has_edge = false;
        // The node is deleted in the overlay, so its edges are read off the adjacency lists.
        view.for_each_edge(id, Direction::Both, [&](EdgeId, NodeId) { has_edge = true; });
        if (has_edge) {
            return fail(execution_error("Cannot delete node " + std::to_string(id.value) +
                                        ": it still has edges; use DETACH DELETE"));
        }
    }
    plain_deletes_.clear();
    return {};
}

}  // namespace korvane
