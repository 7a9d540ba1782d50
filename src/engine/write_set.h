// WriteSet: the private changes of one writer (an autocommit statement or a transaction)
// before commit. Changes are kept as the log records that will make them durable, plus an
// overlay that lets the writer's own reads see them (ReadView consults it).
//
// Queries change the graph only by creating nodes and deleting nodes (with their edges), so
// the overlay is small: the nodes created here, and the nodes and edges deleted here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "common/ids.h"
#include "common/value.h"
#include "wal/wal_record.h"

namespace korvane {

class LpgStore;
class ReadView;

class WriteSet {
public:
    // A node created here: label ids and (key id, value) pairs, ascending key id.
    struct CreatedNode {
        std::vector<uint32_t> labels;
        std::vector<std::pair<uint32_t, Value>> properties;
    };

    WriteSet(TxId tx, uint64_t start_epoch) : tx_(tx), start_epoch_(start_epoch) {}

    TxId tx() const { return tx_; }
    uint64_t start_epoch() const { return start_epoch_; }

    // Creates a node; its id comes from the store's allocator and is skipped if this set is
    // never committed. Labels and keys are registered in the store's dictionaries.
    NodeId create_node(LpgStore& store, std::span<const std::string> labels,
                       std::vector<std::pair<std::string, Value>> properties);
    // Creates an edge between two nodes this writer sees. Like a node's, its id is skipped
    // if this set is never committed.
    EdgeId create_edge(LpgStore& store, NodeId src, NodeId dst, std::string_view type,
                       std::vector<std::pair<std::string, Value>> properties);
    // Deletes a node visible through `view` (which reads through this set) and its edges;
    // false when the node is not visible.
    bool delete_node(const ReadView& view, NodeId id);

    const std::vector<wal::WalRecord>& records() const { return records_; }
    std::vector<wal::WalRecord>& records() { return records_; }
    bool empty() const { return records_.empty(); }
    // Existing nodes this set deleted: the entities a commit checks for conflicts.
    const std::vector<NodeId>& deleted_existing_nodes() const { return deleted_existing_; }

    // Overlay lookups.
    const CreatedNode* created_node(NodeId id) const {
        auto it = created_.find(id.value);
        return it == created_.end() ? nullptr : &it->second;
    }
    bool node_deleted(NodeId id) const { return deleted_nodes_.contains(id.value); }
    bool edge_deleted(EdgeId id) const { return deleted_edges_.contains(id.value); }
    bool has_created_nodes() const { return !created_.empty(); }
    bool has_deletions() const { return !deleted_nodes_.empty() || !deleted_edges_.empty(); }
    // Created nodes still alive in this set, ascending id.
    std::vector<NodeId> created_node_ids() const;

private:
    TxId tx_;
    uint64_t start_epoch_;
    std::vector<wal::WalRecord> records_;
    boost::unordered_flat_map<uint64_t, CreatedNode> created_;
    boost::unordered_flat_set<uint64_t> deleted_nodes_;
    boost::unordered_flat_set<uint64_t> deleted_edges_;
    std::vector<NodeId> deleted_existing_;
};

}  // namespace korvane
