// StoreGraphSource: the algorithms' read interface over one snapshot of the store, with the
// compact graph they build kept for the next call while the store does not change.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algo/graph_snapshot.h"
#include "algo/graph_source.h"
#include "algo/topology_changes.h"
#include "storage/read_view.h"
#include "wal/wal_record.h"

namespace korvane {

// The last compact graph built, for the commit epoch it was built at. It serves any snapshot
// with the same shape: commits that only change labels or properties keep it. Commits that
// create or delete nodes and edges are noted, and the next call patches the graph with them
// instead of building it again.
class GraphSnapshotCache {
public:
    // topology_epoch: the store's newest epoch that created or deleted a node or an edge.
    // A graph of an older shape is patched when every change since is noted.
    std::shared_ptr<const algo::GraphSnapshot> get(uint64_t epoch, uint64_t topology_epoch,
                                                   bool with_reverse);
    void put(uint64_t epoch, uint64_t topology_epoch,
             std::shared_ptr<const algo::GraphSnapshot> snapshot);
    // Under the database's exclusive lock, once `records` are installed in `store` at `epoch`;
    // topology_before is the store's topology epoch before they were.
    void note_commit(std::span<const wal::WalRecord> records, const LpgStore& store,
                     uint64_t epoch, uint64_t topology_before);

    // Numbers of an edge property by edge id, gathered by a reader at `epoch` and kept until a
    // commit sets or removes that property; null when none fit a reader at `epoch` (only
    // readers at or after the gathering one are served: an older one may see edges deleted
    // before it).
    std::shared_ptr<const std::vector<double>> numbers(uint64_t epoch, std::string_view key,
                                                       double fallback);
    void keep_numbers(uint64_t epoch, std::string_view key, double fallback,
                      std::shared_ptr<const std::vector<double>> by_id);

private:
    // Brings snapshot_ up to date with changes_; false when they do not fit it.
    bool patch();
    void forget_changes();
    void note_property_changes(std::span<const wal::WalRecord> records, uint64_t epoch);
    uint64_t key_changed_at(std::string_view key) const;

    struct KeptNumbers {
        std::string key;
        double fallback;
        uint64_t epoch;  // of the reader that gathered them
        std::shared_ptr<const std::vector<double>> by_id;
    };
    // Each array is as large as the graph's edge list: only the latest few are kept.
    static constexpr size_t kKeptNumbers = 2;

    std::mutex mutex_;
    uint64_t epoch_ = 0;
    std::shared_ptr<const algo::GraphSnapshot> snapshot_;
    // Every change of shape after epoch_ up to accounted_; meaningless unless complete_.
    algo::TopologyChanges changes_;
    uint64_t accounted_ = 0;
    bool complete_ = false;
    std::vector<KeptNumbers> numbers_;
    // The newest epoch whose commit set or removed an edge property of that name.
    std::map<std::string, uint64_t, std::less<>> edge_key_changed_at_;
};

class StoreGraphSource final : public algo::GraphSource {
public:
    // `cache` may be null; it is used only for views of committed state without an overlay.
    StoreGraphSource(const ReadView& view, GraphSnapshotCache* cache = nullptr)
        : view_(view), cache_(view.overlay() ? nullptr : cache) {}

    std::vector<NodeId> node_ids() const override;
    bool contains_node(NodeId id) const override { return view_.has_node(id); }
    void out_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    void in_edges(NodeId id, std::vector<std::pair<NodeId, EdgeId>>& out) const override;
    uint64_t edge_id_end() const override;
    bool edges_in_id_range(uint64_t begin, uint64_t end, const algo::NodeIndex& index,
                           algo::EdgeColumns& out) const override;
    void edge_numbers(std::string_view key, std::span<const EdgeId> edges, double fallback,
                      std::span<double> out) const override;
    Value node_property(NodeId id, std::string_view key) const override;

    std::shared_ptr<const algo::GraphSnapshot> cached_snapshot(bool with_reverse) const override;
    void remember_snapshot(std::shared_ptr<const algo::GraphSnapshot> snapshot) const override;
    bool caches_snapshots() const override { return cache_ != nullptr; }
    std::shared_ptr<const std::vector<double>> cached_edge_numbers(std::string_view key,
                                                                   double fallback) const override;
    void remember_edge_numbers(std::string_view key, double fallback,
                               std::shared_ptr<const std::vector<double>> by_id) const override;
    size_t edge_count_hint() const override { return view_.store().edge_count(); }

private:
    const ReadView& view_;
    GraphSnapshotCache* cache_;
};

}  // namespace korvane
