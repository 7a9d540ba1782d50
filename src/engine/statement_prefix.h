// Statement prefixes: EXPLAIN (plan the statement and return the plan instead of running it)
// and PROFILE (run it and report each operator's rows and time), and the plan rows both give.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/query_result.h"
#include "exec/plan_profile.h"

namespace korvane {

enum class StatementMode : uint8_t { Run, Explain, Profile };

struct StatementPrefix {
    StatementMode mode = StatementMode::Run;
    // The statement with the prefix blanked out, so error positions stay those of the text.
    std::string body;
};

StatementPrefix split_statement_prefix(std::string_view text);

// EXPLAIN's result: one row per operator, columns "operator" (the indented tree text) and
// "estimated_rows".
QueryResult explain_rows(const exec::PlanProfile& profile);
// PROFILE's figures, one entry per operator in tree order.
std::vector<OperatorStats> operator_stats(const exec::PlanProfile& profile);

}  // namespace korvane
