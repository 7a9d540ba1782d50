// QueryMemory: bytes of intermediate results reserved by the query on this thread.
#include "common/query_memory.h"

#include <algorithm>
#include <string>

namespace korvane {
namespace {

// Null outside any QueryMemoryScope, which makes the free functions below do nothing.
thread_local QueryMemory* current_query = nullptr;

}  // namespace

Status QueryMemory::check(uint64_t bytes) const {
    // Compares bytes with the remaining headroom instead of computing used_ + bytes, which could
    // wrap. The first test covers used_ already past the limit after charge. With limit 100 and
    // used 90, a request of 10 fits and one of 11 fails.
    if (used_ <= limit_ && bytes <= limit_ - used_) return {};
    return fail(Error::query(QueryError{
        QueryErrorKind::Execution,
        "Query exceeds the memory budget: its intermediate results and changes need more than " +
            std::to_string(limit_) + " bytes",
        {}, {}, {}}));
}

Status QueryMemory::reserve(uint64_t bytes) {
    // On failure nothing is added, so used_ stays as it was.
    if (auto ok = check(bytes); !ok) return ok;
    used_ += bytes;
    return {};
}

// The previous query is kept so that the destructor can restore it and scopes can nest.
QueryMemoryScope::QueryMemoryScope(QueryMemory& memory) : previous_(current_query) {
    current_query = &memory;
}

QueryMemoryScope::~QueryMemoryScope() { current_query = previous_; }

QueryMemory* current_query_memory() { return current_query; }

Status reserve_query_memory(uint64_t bytes) {
    return current_query ? current_query->reserve(bytes) : Status{};
}

Status check_query_memory(uint64_t bytes) {
    return current_query ? current_query->check(bytes) : Status{};
}

void charge_query_memory(uint64_t bytes) {
    if (current_query) current_query->charge(bytes);
}

// The results scale with one level of content. A list of 3 elements counts 4 * sizeof(Value). A
// map of 2 entries counts 3 * (sizeof(Value) + 8). Text and bytes add their length.
uint64_t approximate_size(const Value& value) {
    constexpr uint64_t kValueBytes = sizeof(Value);
    switch (value.kind()) {
        case Value::Kind::String: return kValueBytes + value.text_unchecked().size();
        case Value::Kind::Bytes: return kValueBytes + value.as_bytes()->size();
        case Value::Kind::List:
        case Value::Kind::Path: return kValueBytes * (1 + value.list_unchecked().size());
        case Value::Kind::Map: return (kValueBytes + 8) * (1 + value.map_unchecked().size());
        default: return kValueBytes;
    }
}

}  // namespace korvane
