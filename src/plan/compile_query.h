// compile_query: GQL text to a checked, optimised logical plan, the front end's one entry.
// The stages are available on their own: gql::parse_statement (gql/parser.h), translate
// (plan/translator.h), bind (plan/binder.h) and optimize (plan/optimizer.h).
#pragma once

#include <string_view>

#include "common/error.h"
#include "plan/logical_operator.h"

namespace korvane::plan {

// Parses, translates, binds and optimises. Parameters stay in the plan by name.
Result<LogicalPlan> compile_query(std::string_view text);

}  // namespace korvane::plan
