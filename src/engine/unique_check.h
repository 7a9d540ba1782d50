// Unique constraints: whether a writer's change records, installed over the committed store,
// would leave two live nodes of a unique index's label with equal values of its property.
// The unique indexes are those the records leave: committed ones they do not drop (checked
// for the nodes the records touch) and those they create (checked over every node).
// Run at the end of each statement (over its writer's records so far) and again at commit
// under the exclusive lock, where other writers' commits are visible.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/error.h"
#include "wal/wal_record.h"

namespace korvane {

class LpgStore;

// One writer's checks, statement after statement. It keeps what the earlier checks found (the
// touched nodes as the records leave them, and for constraints the records create, the
// committed values of the label), so a statement costs in proportion to its own records.
// Everything is found again when the store has moved on since (another commit), when the
// records were rolled back below what was checked, or when they change the indexes.
class UniqueChecks {
public:
    UniqueChecks();
    ~UniqueChecks();
    UniqueChecks(UniqueChecks&&) noexcept;
    UniqueChecks& operator=(UniqueChecks&&) noexcept;

    // Requires at least the shared lock. `records` extends those of the previous call (or is
    // cut back by a rollback).
    Status check(const LpgStore& store, std::span<const wal::WalRecord> records);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole check at once.
Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records);

}  // namespace korvane
