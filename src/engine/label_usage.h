// LabelUsage: the labels that some committed node has carried. The store's label dictionary
// also holds labels interned by writers whose changes were refused or rolled back, which the
// statistics must not count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/lpg_store.h"
#include "wal/wal_record.h"

namespace korvane {

class LabelUsage {
public:
    // Notes the labels of a record being installed (CreateNode, AddLabel; others are ignored).
    // Requires the exclusive lock, like the install itself.
    void note(const wal::WalRecord& record, const LpgStore& store);
    void note_label(uint32_t label_id);
    size_t count() const { return count_; }

private:
    std::vector<bool> used_;  // by label id
    size_t count_ = 0;
};

}  // namespace korvane
