// PhysicalOperator: the pull interface every execution operator implements, and the context
// a query's operators share (the snapshot they read, the writer they record changes in).
//
// next(chunk) fills `chunk` with the next batch and returns true, or returns false at the end
// of the stream (and keeps returning false until reset). The chunk belongs to the caller, so
// buffers are reused from one call to the next; an operator may leave a selection in it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "exec/data_chunk.h"

namespace korvane {
class LpgStore;
class ReadView;
class WriteSet;
}  // namespace korvane

namespace korvane::exec {

struct ExecContext {
    const ReadView& view;
    LpgStore& store;    // identifier allocation and dictionaries for writes only
    WriteSet& writes;   // every change a query makes goes here
};

class PhysicalOperator {
public:
    virtual ~PhysicalOperator() = default;
    virtual Result<bool> next(DataChunk& chunk) = 0;
    virtual void reset() = 0;
    virtual std::string_view name() const = 0;
};

using OperatorPtr = std::unique_ptr<PhysicalOperator>;

// Errors raised while executing, with the texts callers see.
inline Error column_not_found(std::string text) {
    return Error::invalid_value("Column not found: " + std::move(text));
}
inline Error execution_error(std::string text) { return Error::internal(std::move(text)); }

}  // namespace korvane::exec
