// Applying change records to the store. A change is expressed as the log record that makes it
// durable, so a commit, a transaction's write set and log replay all speak one language.
#pragma once

#include <cstdint>

#include "storage/lpg_store.h"
#include "wal/wal_record.h"

namespace korvane {

// Installs data records at one epoch; markers are ignored. Records that no longer apply (a
// deletion of a missing entity, a property of a deleted one) change nothing. Consecutive
// records naming the same key, label or type resolve it once.
class RecordApplier {
public:
    RecordApplier(LpgStore& store, uint64_t epoch) : store_(store), epoch_(epoch) {}
    void apply(const wal::WalRecord& record);

private:
    // The last name resolved and its id; the text is held, so it compares by content.
    struct Resolved {
        SharedText text;
        uint32_t id = 0;
        bool set = false;
    };
    template <typename Register>
    uint32_t resolve(Resolved& last, const SharedText& text, Register&& register_name);
    uint32_t key_id(const SharedText& key);
    uint32_t label_id(const SharedText& label);
    uint32_t type_id(const SharedText& type);

    LpgStore& store_;
    uint64_t epoch_;
    Resolved key_;
    Resolved label_;
    Resolved type_;
};

// One record on its own.
void apply_record(LpgStore& store, const wal::WalRecord& record, uint64_t epoch);

}  // namespace korvane
