// Unique constraints: whether a group of change records, installed over the committed store,
// would leave two live nodes of a unique index's label with equal values of its property.
// The unique indexes are those the records leave: committed ones they do not drop (checked
// for the nodes the records touch) and those they create (checked over every node).
// Run at the end of each statement (over its writer's records so far) and again at commit
// under the exclusive lock, where other writers' commits are visible.
#pragma once

#include <span>

#include "common/error.h"
#include "storage/lpg_store.h"
#include "wal/wal_record.h"

namespace korvane {

Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records);
// The same when the caller knows whether the records create or drop an index.
Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records,
                                bool records_change_indexes);

}  // namespace korvane
