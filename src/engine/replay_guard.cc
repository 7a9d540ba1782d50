// ReplayGuard: bounds and duplicates of records read from files.
#include "engine/replay_guard.h"

#include <string>
#include <type_traits>
#include <variant>

#include "storage/graph_records.h"

namespace korvane {
namespace {

// Every refusal in this file is a Storage error of kind Corruption carrying the given text.
Error corrupt(std::string text) {
    return Error::storage({StorageError::Kind::Corruption, std::move(text)});
}

// A slot counts as used once its creation epoch is set, even if the entity was deleted later, so
// replay cannot create a deleted id again.
bool ever_created(const NodeSlot* slot) { return slot && slot->life.created != kNeverEpoch; }
bool ever_created(const EdgeSlot* slot) { return slot && slot->life.created != kNeverEpoch; }

}  // namespace

// Each limit is the memory divided by one slot's size. If a NodeSlot took 48 bytes, 4800 bytes
// would allow node ids 0 to 99.
StoreLimits StoreLimits::for_memory(uint64_t memory_bytes) {
    return {memory_bytes / sizeof(NodeSlot), memory_bytes / sizeof(EdgeSlot)};
}

// Ids are zero-based, so the limit itself is out of range: with max_nodes 100, id 99 passes and id
// 100 fails.
Status check_node_id(NodeId id, const StoreLimits& limits) {
    if (id.value < limits.max_nodes) return {};
    return fail(corrupt("node id " + std::to_string(id.value) +
                        " is beyond what this database can hold"));
}

Status check_edge_id(EdgeId id, const StoreLimits& limits) {
    if (id.value < limits.max_edges) return {};
    return fail(corrupt("edge id " + std::to_string(id.value) +
                        " is beyond what this database can hold"));
}

// Every record that names an entity: its id within the limits, whether or not replay would
// find the entity (a forged id must not pass for a missing one).
Status check_named_entity(const wal::WalRecord& record, const StoreLimits& limits) {
    return std::visit(
        [&](const auto& r) -> Status {
            // Only records with an id member are checked here; an id of any other type, or no id
            // at all, passes.
            if constexpr (requires { r.id; }) {
                if constexpr (std::is_same_v<decltype(r.id), NodeId>) {
                    return check_node_id(r.id, limits);
                } else if constexpr (std::is_same_v<decltype(r.id), EdgeId>) {
                    return check_edge_id(r.id, limits);
                }
            }
            return {};
        },
        record);
}

Status check_replayable(const LpgStore& store, const wal::WalRecord& record,
                        const StoreLimits& limits) {
    if (auto st = check_named_entity(record, limits); !st) return st;
    if (const auto* node = std::get_if<wal::CreateNode>(&record)) {
        if (auto st = check_node_id(node->id, limits); !st) return st;
        if (ever_created(store.node_slot(node->id))) {
            return fail(corrupt("node " + std::to_string(node->id.value) +
                                " is created a second time (a unit applied twice)"));
        }
    } else if (const auto* edge = std::get_if<wal::CreateEdge>(&record)) {
        // An edge's ends are named by src and dst, not id, so check_named_entity never sees them;
        // both are bounded here before the edge's own id.
        for (NodeId end : {edge->src, edge->dst}) {
            if (auto st = check_node_id(end, limits); !st) return st;
        }
        if (auto st = check_edge_id(edge->id, limits); !st) return st;
        if (ever_created(store.edge_slot(edge->id))) {
            return fail(corrupt("edge " + std::to_string(edge->id.value) +
                                " is created a second time (a unit applied twice)"));
        }
    } else if (const auto* index = std::get_if<wal::CreateIndex>(&record)) {
        // Index names are unique in the store, so an existing one means this record was already
        // applied.
        if (store.property_indexes().find(index->name.view())) {
            return fail(corrupt("index " + std::string(index->name.view()) +
                                " is created a second time (a unit applied twice)"));
        }
    }
    return {};
}

}  // namespace korvane
