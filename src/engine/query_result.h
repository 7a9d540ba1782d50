// QueryResult: the engine's result of every query, owned by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/logical_type.h"
#include "common/value.h"

namespace korvane {

// One operator of a profiled plan, in tree order.
struct OperatorStats {
    std::string operator_text;  // indented two spaces per level: "  Filter (n.age > 30)"
    double estimated_rows = 0;
    uint64_t rows_in = 0;   // produced by its inputs
    uint64_t rows_out = 0;
    double time_ms = 0;     // in this operator alone, its inputs excluded
};

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<LogicalType> column_types;  // one per column
    std::vector<std::vector<Value>> rows;   // one value per column
    std::vector<OperatorStats> profile;     // filled by PROFILE only
};

}  // namespace korvane
