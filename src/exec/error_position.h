// Where a run-time error happened in the query text: a type error raised by an expression
// becomes a query error pointing at that expression, and the caller that knows the text
// attaches it so the error renders the line with a caret, as a compile-time error does.
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/source_span.h"

namespace korvane::exec {

// `error` placed at `span` when it is a type error and the span is not empty; any other
// error, or one already placed, is returned unchanged. Called only on failure.
Error positioned(Error error, const SourceSpan& span);

// A placed error with `source` as its text (what its span counts offsets in).
Error with_source(Error error, std::string_view source);

}  // namespace korvane::exec
