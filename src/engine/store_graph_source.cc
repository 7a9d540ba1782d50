/*
 * Implements the algorithms' graph source over a ReadView, plus the shared cache of the compact
 * graph and of edge-number arrays the algorithms build. Reads go through the view, so a source
 * with an overlay sees its transaction's changes but never touches the cache. Cache entries are
 * keyed by the view's snapshot epoch and the store's topology epoch. Commits report through
 * note_commit, which notes changes of shape for a later patch and drops kept arrays of properties
 * the commit changed. One mutex guards every cache member.
 */
#include "engine/store_graph_source.h"

#include <algorithm>
#include <bit>

#include "algo/edge_weight.h"

namespace korvane {

std::vector<NodeId> StoreGraphSource::node_ids() const {
    std::vector<NodeId> ids;
    ids.reserve(view_.node_count());
    // Collects ids in the view's visiting order.
    view_.for_each_node([&](NodeId id) { ids.push_back(id); });
    return ids;
}

// Appends without clearing out; each pair is neighbour first, then edge, the reverse of the
// callback's order.
void StoreGraphSource::out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Outgoing,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

void StoreGraphSource::in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const {
    view_.for_each_edge(id, Direction::Incoming,
                        [&](EdgeId e, NodeId neighbour) { out.emplace_back(neighbour, e); });
}

// This is the store's slot count, so it covers deleted and not yet visible slots; an id below it
// may name no visible edge.
uint64_t StoreGraphSource::edge_id_end() const { return view_.store().edge_slot_count(); }

bool StoreGraphSource::edges_in_id_range(uint64_t begin, uint64_t end,
                                         const algo::NodeIndex& index,
                                         algo::EdgeColumns& out) const {
    const LpgStore& store = view_.store();
    // A slot scan is used only when the store's adjacency is in id order and no overlay adds
    // edges. false tells the caller to gather edges some other way.
    if (!store.adjacency_in_id_order() || view_.overlay()) return false;
    end = std::min(end, store.edge_slot_count());
    const uint64_t snapshot = view_.snapshot();
    // Invisible slots are skipped, and edges with an end missing from the index are dropped.
    for (uint64_t i = begin; i < end; ++i) {
        const EdgeSlot* slot = store.edge_slot(EdgeId{i});
        if (!slot->life.visible_at(snapshot)) continue;
        const algo::Index u = index.find(slot->src);
        const algo::Index v = index.find(slot->dst);
        if (u != algo::kNoIndex && v != algo::kNoIndex) out.push_back(u, v, EdgeId{i});
    }
    return true;
}

void StoreGraphSource::edge_numbers(std::string_view key, std::span<const EdgeId> edges,
                                    double fallback, std::span<double> out) const {
    // A key missing from the dictionary gives every edge the fallback. A present value goes
    // through numeric_or with the same fallback.
    auto key_id = view_.store().find_property_key(key);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Value* v = key_id ? view_.edge_property(edges[i], *key_id) : nullptr;
        out[i] = v ? algo::numeric_or(*v, fallback) : fallback;
    }
}

Value StoreGraphSource::node_property(NodeId id, std::string_view key) const {
    auto key_id = view_.store().find_property_key(key);
    const Value* v = key_id ? view_.node_property(id, *key_id) : nullptr;
    // A missing key or property yields a default Value.
    return v ? *v : Value();
}

std::shared_ptr<const algo::GraphSnapshot> StoreGraphSource::cached_snapshot(
    bool with_reverse) const {
    // With no cache the caller gets null and builds its own graph.
    if (!cache_) return nullptr;
    return cache_->get(view_.snapshot(), view_.store().topology_epoch(), with_reverse);
}

std::shared_ptr<const std::vector<double>> StoreGraphSource::cached_edge_numbers(
    std::string_view key, double fallback) const {
    if (!cache_) return nullptr;
    return cache_->numbers(view_.snapshot(), key, fallback);
}

void StoreGraphSource::remember_edge_numbers(
    std::string_view key, double fallback,
    std::shared_ptr<const std::vector<double>> by_id) const {
    if (cache_) cache_->keep_numbers(view_.snapshot(), key, fallback, std::move(by_id));
}

void StoreGraphSource::remember_snapshot(
    std::shared_ptr<const algo::GraphSnapshot> snapshot) const {
    if (cache_) cache_->put(view_.snapshot(), view_.store().topology_epoch(), std::move(snapshot));
}

namespace {

// Compares bit patterns, so a NaN fallback matches itself, while 0.0 and -0.0 count as different.
bool same_number(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Appends the records' changes of shape; false when there is none.
bool collect_changes(std::span<const wal::WalRecord> records, const LpgStore& store,
                     algo::TopologyChanges& changes) {
    // Whether anything was appended is judged by the size before and after; an id without a slot
    // adds nothing.
    const size_t before = changes.size();
    for (const auto& record : records) {
        if (const auto* r = std::get_if<wal::CreateNode>(&record)) {
            changes.create_node(r->id);
        } else if (const auto* r = std::get_if<wal::DeleteNode>(&record)) {
            changes.delete_node(r->id);
        } else if (const auto* r = std::get_if<wal::CreateEdge>(&record)) {
            changes.create_edge(r->id, r->src, r->dst);
        } else if (const auto* r = std::get_if<wal::DeleteEdge>(&record)) {
            // The slot keeps its ends after the deletion.
            if (const EdgeSlot* slot = store.edge_slot(r->id)) {
                changes.delete_edge(r->id, slot->src, slot->dst);
            }
        }
    }
    return changes.size() > before;
}

}  // namespace

std::shared_ptr<const algo::GraphSnapshot> GraphSnapshotCache::get(uint64_t epoch,
                                                                   uint64_t topology_epoch,
                                                                   bool with_reverse) {
    std::lock_guard lock(mutex_);
    // For example, a graph built at epoch_ 10 when the topology epoch was 8 is shared as is with a
    // reader at 12. A reader at 15 after a topology change at 14 gets a patched graph, if the
    // changes were noted through 14.
    if (!snapshot_ || (with_reverse && !snapshot_->has_reverse())) return nullptr;
    // The shape last changed at topology_epoch: both snapshots at or after it see the same one.
    if (topology_epoch <= std::min(epoch_, epoch)) return snapshot_;
    // A reader older than the newest shape, or changes the cache did not see: build anew.
    if (epoch < topology_epoch || epoch < epoch_ || !complete_ || accounted_ < topology_epoch) {
        return nullptr;
    }
    // A failed patch drops both the graph and its noted changes, so a later put starts fresh.
    if (!patch()) {
        snapshot_.reset();
        forget_changes();
        return nullptr;
    }
    // The graph now stands for this reader's epoch, and the noted changes have been used up.
    epoch_ = epoch;
    changes_.clear();
    accounted_ = epoch;
    return snapshot_;
}

void GraphSnapshotCache::put(uint64_t epoch, uint64_t topology_epoch,
                             std::shared_ptr<const algo::GraphSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    // An older reader's graph would throw away the changes noted for the newer one.
    if (snapshot_ && epoch < epoch_) return;
    epoch_ = epoch;
    snapshot_ = std::move(snapshot);
    changes_.clear();
    // Changes of shape after the graph's epoch that were made before now were never noted.
    complete_ = topology_epoch <= epoch;
    accounted_ = epoch;
}

void GraphSnapshotCache::note_commit(std::span<const wal::WalRecord> records,
                                     const LpgStore& store, uint64_t epoch,
                                     uint64_t topology_before) {
    std::lock_guard lock(mutex_);
    // Property changes are handled before the early returns, so stale arrays are dropped even when
    // no graph is held.
    note_property_changes(records, epoch);
    if (!snapshot_ || !complete_) return;
    // A change of shape that bypassed this method (a bulk load) leaves a gap.
    if (topology_before > accounted_) return forget_changes();
    // A commit that changes no shape leaves accounted_ unchanged; get still passes, since the
    // topology epoch did not move either.
    if (!collect_changes(records, store, changes_)) return;
    accounted_ = epoch;
    // Past this many changes a patch costs about what a build does; stop keeping them.
    if (changes_.size() > snapshot_->node_count() + snapshot_->edge_count() + 1024) {
        snapshot_.reset();
        forget_changes();
    }
}

void GraphSnapshotCache::note_property_changes(std::span<const wal::WalRecord> records,
                                               uint64_t epoch) {
    auto forget = [&](auto&& matches) { std::erase_if(numbers_, matches); };
    for (const auto& record : records) {
        const PropertyKey* key = nullptr;
        if (const auto* r = std::get_if<wal::SetEdgeProperty>(&record)) key = &r->key;
        if (const auto* r = std::get_if<wal::RemoveEdgeProperty>(&record)) key = &r->key;
        if (const auto* r = std::get_if<wal::CreateEdge>(&record)) {
            // Ids are never handed out twice; should one be, its number is not known.
            forget([&](const KeptNumbers& kept) { return r->id.value < kept.by_id->size(); });
        }
        if (!key) continue;
        // Later keep_numbers calls from readers older than this epoch are refused.
        auto [at, added] = edge_key_changed_at_.try_emplace(std::string(key->name()), epoch);
        if (!added) at->second = epoch;
        forget([&](const KeptNumbers& kept) { return kept.key == key->name(); });
    }
}

uint64_t GraphSnapshotCache::key_changed_at(std::string_view key) const {
    auto at = edge_key_changed_at_.find(key);
    // A key never changed reads as 0, so a reader at any epoch may keep its numbers.
    return at == edge_key_changed_at_.end() ? 0 : at->second;
}

std::shared_ptr<const std::vector<double>> GraphSnapshotCache::numbers(uint64_t epoch,
                                                                       std::string_view key,
                                                                       double fallback) {
    std::lock_guard lock(mutex_);
    for (const KeptNumbers& kept : numbers_) {
        // keep_numbers keeps at most one array per key and fallback, so the first match is the
        // only one.
        if (kept.key == key && same_number(kept.fallback, fallback) && kept.epoch <= epoch) {
            return kept.by_id;
        }
    }
    return nullptr;
}

void GraphSnapshotCache::keep_numbers(uint64_t epoch, std::string_view key, double fallback,
                                      std::shared_ptr<const std::vector<double>> by_id) {
    std::lock_guard lock(mutex_);
    // A reader older than the property's last change read values that are gone.
    if (key_changed_at(key) > epoch) return;
    std::erase_if(numbers_, [&](const KeptNumbers& kept) {
        return kept.key == key && same_number(kept.fallback, fallback);
    });
    // When full, the oldest array at the front is evicted; with kKeptNumbers at 2, a third
    // distinct key or fallback pushes out the first.
    if (numbers_.size() >= kKeptNumbers) numbers_.erase(numbers_.begin());
    numbers_.push_back({std::string(key), fallback, epoch, std::move(by_id)});
}

bool GraphSnapshotCache::patch() {
    // Held by no running call: no reader can see it change. Graphs the cache holds are never
    // const objects (GraphSnapshot::of and this method make them), so the cast is sound.
    if (snapshot_.use_count() == 1 &&
        const_cast<algo::GraphSnapshot&>(*snapshot_).patch_in_place(changes_)) {
        return true;
    }
    // Otherwise a patched copy replaces the graph, and readers still holding the old one keep it
    // unchanged.
    auto patched = snapshot_->patched(changes_);
    if (!patched) return false;
    snapshot_ = std::make_shared<algo::GraphSnapshot>(std::move(*patched));
    return true;
}

void GraphSnapshotCache::forget_changes() {
    changes_.clear();
    // With complete_ false, get cannot patch until a put stores a new graph.
    complete_ = false;
}

}  // namespace korvane
