// QueryResult: the engine's result of every query, owned by the caller.
#pragma once

#include <string>
#include <vector>

#include "common/logical_type.h"
#include "common/value.h"

namespace korvane {

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<LogicalType> column_types;  // one per column
    std::vector<std::vector<Value>> rows;   // one value per column
};

}  // namespace korvane
