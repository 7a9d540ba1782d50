/*
 * Places run-time type errors at a query span as execution errors, then attaches the query text
 * once.
 */
#include "exec/error_position.h"

namespace korvane::exec {

Error positioned(Error error, const SourceSpan& span) {
    if (error.kind() != Error::Kind::TypeMismatch || span.end <= span.start) return error;
    return Error::query(
        QueryError{QueryErrorKind::Execution, error.display(), span, std::nullopt, std::nullopt});
}

Error with_source(Error error, std::string_view source) {
    const QueryError* placed = error.query_error();
    // Only an execution error with a span and no text yet gets the source.
    if (!placed || placed->kind != QueryErrorKind::Execution || !placed->span ||
        placed->source) {
        return error;
    }
    QueryError sourced = *placed;
    sourced.source = std::string(source);
    return Error::query(std::move(sourced));
}

}  // namespace korvane::exec
