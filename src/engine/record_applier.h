// Applying change records to the store. A change is expressed as the log record that makes it
// durable, so a commit, a transaction's write set and log replay all speak one language.
#pragma once

#include <cstdint>

#include "storage/lpg_store.h"
#include "wal/wal_record.h"

namespace korvane {

// Installs one data record at `epoch`; markers are ignored. Records that no longer apply (a
// deletion of a missing entity, a property of a deleted one) change nothing.
void apply_record(LpgStore& store, const wal::WalRecord& record, uint64_t epoch);

}  // namespace korvane
