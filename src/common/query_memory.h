// QueryMemory: the bytes of intermediate results one query holds (rows kept by joins, sorts,
// groupings, updates, the changes it writes and the result itself), checked against the database's memory budget so
// that a query too large for it fails with an error instead of exhausting the machine.
//
// The stages that keep rows reserve their approximate size as they keep them, through the
// query running on the current thread (QueryMemoryScope), so no stage needs a handle passed
// down to it; outside a scope reserving always succeeds. Bytes are reserved, never given back
// before the query ends: the figure bounds what a query may have held at once, not exactly
// what it holds.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "common/value.h"

namespace korvane {

class QueryMemory {
public:
    explicit QueryMemory(uint64_t limit) : limit_(limit) {}

    // Counts `bytes` more; an error once the total would pass the limit (and nothing is
    // counted then).
    Status reserve(uint64_t bytes);
    Status check(uint64_t bytes) const;
    // Counts `bytes` more even past the limit, for a change that cannot fail where it is made:
    // every later reserve or check fails then, and so does the statement when it ends.
    void charge(uint64_t bytes) { used_ += bytes; }
    uint64_t used() const { return used_; }
    uint64_t limit() const { return limit_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

// Makes `memory` the current thread's query for its lifetime; scopes nest.
class QueryMemoryScope {
public:
    explicit QueryMemoryScope(QueryMemory& memory);
    ~QueryMemoryScope();
    QueryMemoryScope(const QueryMemoryScope&) = delete;
    QueryMemoryScope& operator=(const QueryMemoryScope&) = delete;

private:
    QueryMemory* previous_;
};

// The query running on this thread, or null: a helper thread that runs part of it takes it
// over with a scope of its own.
QueryMemory* current_query_memory();

// Reserves `bytes` for the query running on this thread, if any.
Status reserve_query_memory(uint64_t bytes);
// Whether `bytes` more would still fit, without reserving them: for a value that lives only
// as long as its row.
Status check_query_memory(uint64_t bytes);

// Charges `bytes` to the query running on this thread, if any (see QueryMemory::charge).
void charge_query_memory(uint64_t bytes);

// Approximate bytes a value occupies: the value itself, its text, and one level of its list or
// map (the elements' own payloads are not followed: lists are often shared between rows).
uint64_t approximate_size(const Value& value);

}  // namespace korvane
