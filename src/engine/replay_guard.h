// ReplayGuard: what a record read from a file may ask of the store. Identifiers from a log or a
// snapshot size the store's arrays, so each is checked against what this machine can hold
// before anything is allocated, and a record that would create an entity a second time (a
// duplicated unit) is refused rather than applied twice.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "common/ids.h"
#include "storage/lpg_store.h"
#include "wal/wal_record.h"

namespace korvane {

struct StoreLimits {
    uint64_t max_nodes = 0;  // node ids must stay below this
    uint64_t max_edges = 0;

    // The entity counts whose slots fit in `memory_bytes`.
    static StoreLimits for_memory(uint64_t memory_bytes);
};

// Storage(Corruption) errors name the offending id; the caller adds where the record was.
Status check_node_id(NodeId id, const StoreLimits& limits);
Status check_edge_id(EdgeId id, const StoreLimits& limits);

// Checks one log record before replay: ids within the limits, created ids not yet used.
Status check_replayable(const LpgStore& store, const wal::WalRecord& record,
                        const StoreLimits& limits);

}  // namespace korvane
