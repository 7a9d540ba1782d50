// WriteSet: the private changes of one writer (an autocommit statement or a transaction)
// before commit. Each change is kept twice: as the log records that will make it durable and
// install it at commit, and in a TxOverlay through which the writer's own reads see it
// (ReadView(store, start_epoch(), &overlay())).
//
// The change primitives below are the only way queries change the graph. Each takes the
// writer's view, checks the entity is visible in it, and records the change; a change that
// changes nothing (setting an equal value, removing a missing label) records nothing.
//
// Savepoints: a statement inside a transaction runs on a savepoint; if it fails, rolling back
// to it undoes that statement's changes only, at a cost proportional to them.
//
// Memory: every change is charged to the query running on the thread (common/query_memory.h)
// at its approximate size, so a statement whose changes pass the memory budget fails. The
// changes that can fail refuse to be made past the budget; creations and deletions are made
// and charged anyway, and the statement fails at its next check (the create operators check
// after each row, the statement when it ends).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/ids.h"
#include "common/value.h"
#include "engine/unique_check.h"
#include "storage/tx_overlay.h"
#include "wal/wal_record.h"

namespace korvane {

class LpgStore;
class ReadView;

class WriteSet {
public:
    struct Savepoint {
        TxOverlay::Savepoint overlay;
        size_t records = 0;
        size_t plain_deletes = 0;
        uint64_t bytes = 0;
    };
    enum class DeleteMode : uint8_t { Plain, Detach };

    WriteSet(TxId tx, uint64_t start_epoch) : tx_(tx), start_epoch_(start_epoch) {}
    WriteSet(WriteSet&&) = default;
    WriteSet& operator=(WriteSet&&) = default;
    WriteSet(const WriteSet&) = delete;
    WriteSet& operator=(const WriteSet&) = delete;

    TxId tx() const { return tx_; }
    uint64_t start_epoch() const { return start_epoch_; }
    const TxOverlay& overlay() const { return overlay_; }

    Savepoint savepoint();
    void release(const Savepoint& savepoint);
    void rollback_to(const Savepoint& savepoint);

    // Creates a node; its id comes from the store's allocator and is skipped if this set is
    // never committed. Labels and keys are registered in the store's dictionaries.
    NodeId create_node(LpgStore& store, std::span<const std::string> labels,
                       std::vector<std::pair<std::string, Value>> properties);
    // The same with registered label and key ids; a null value is not stored.
    NodeId create_node(LpgStore& store, std::vector<uint32_t> labels, KeyedProperties properties);
    // Creates an edge between two nodes visible in `view`.
    Result<EdgeId> create_edge(const ReadView& view, LpgStore& store, NodeId src, NodeId dst,
                               uint32_t type_id, KeyedProperties properties);

    // Property changes of visible entities; setting null removes the property. Changing a
    // deleted entity is an error.
    Status set_node_property(const ReadView& view, NodeId id, uint32_t key, Value value);
    Status set_edge_property(const ReadView& view, EdgeId id, uint32_t key, Value value);
    Status add_label(const ReadView& view, NodeId id, uint32_t label);
    Status remove_label(const ReadView& view, NodeId id, uint32_t label);

    // Deletions; deleting an entity already deleted here changes nothing (false). Detach
    // deletes the node's edges first, each logged. Plain leaves them: the node must have none
    // when the statement ends (check_plain_deletes).
    bool delete_edge(const ReadView& view, EdgeId id);
    bool delete_node(const ReadView& view, NodeId id, DeleteMode mode);
    // Fails when a node deleted without detaching still has an edge; run at the end of each
    // statement, so a statement may delete a node and its edges in any order.
    Status check_plain_deletes(const ReadView& view);

    // Room for changes of `nodes` more nodes and `edges` more edges (a hint; SET knows its
    // row count before it changes anything).
    void reserve_changes(size_t nodes, size_t edges);

    const std::vector<wal::WalRecord>& records() const { return records_; }
    std::vector<wal::WalRecord>& records() { return records_; }
    bool empty() const { return records_.empty(); }
    // The unique constraint checks of this writer's statements so far.
    UniqueChecks& unique_checks() { return unique_checks_; }
    // Approximate bytes the changes occupy, as charged.
    uint64_t bytes() const { return bytes_; }

private:
    // Charges `bytes` of changes: refused past the budget, or charged anyway for a change
    // that cannot fail where it is made.
    Status charge(uint64_t bytes);
    void charge_anyway(uint64_t bytes);

    // The texts of names by id, fetched from the store's dictionaries once per writer (a
    // dictionary read takes a lock).
    static const SharedText& cached(std::vector<SharedText>& texts, uint32_t id,
                                    SharedText (LpgStore::*fetch)(uint32_t) const,
                                    const LpgStore& store);
    const SharedText& key_text(const LpgStore& store, uint32_t key);
    const SharedText& label_text(const LpgStore& store, uint32_t label);
    const SharedText& type_text(const LpgStore& store, uint32_t type);
    Status check_node(const ReadView& view, NodeId id) const;
    Status check_edge(const ReadView& view, EdgeId id) const;

    TxId tx_;
    uint64_t start_epoch_;
    std::vector<wal::WalRecord> records_;
    TxOverlay overlay_;
    std::vector<NodeId> plain_deletes_;
    UniqueChecks unique_checks_;
    uint64_t bytes_ = 0;
    std::vector<SharedText> key_texts_;
    std::vector<SharedText> label_texts_;
    std::vector<SharedText> type_texts_;
};

}  // namespace korvane
