// The function registry: every built-in function by name, with its argument counts, whether
// it aggregates, and how it is evaluated. The translator resolves names here (an unknown name
// or a wrong argument count is a compile-time error), the constant folder and the evaluator
// call the same evaluators. Functions over entities (id, labels, type, keys of a node ...)
// read the store: they have a kind of their own and the evaluator computes them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/error.h"
#include "common/value.h"

namespace korvane {

enum class FunctionKind : uint8_t {
    Unknown,
    Count, Sum, Avg, Min, Max, Collect, StDev, StDevP, PercentileCont, PercentileDisc,  // aggregates
    Id, Type, Labels, Keys, Properties, StartNode, EndNode, Exists, HasLabel,  // entities
    Scalar,  // evaluated from argument values alone, by FunctionInfo::evaluate
};

// Arguments are values, null included; the result or a type error.
using ScalarFunction = Result<Value> (*)(std::span<const Value> args);

struct FunctionInfo {
    std::string_view name;  // lower case
    FunctionKind kind;
    uint8_t min_args;
    uint8_t max_args;
    ScalarFunction evaluate;  // Scalar kind only
};

inline constexpr uint8_t kAnyCount = 255;

// Case-insensitive; null when no function has this name.
const FunctionInfo* find_function(std::string_view name);
bool is_aggregate(FunctionKind kind);
// Lower-case name of a kind that has one entry ("count", "id", ...); "" otherwise.
std::string_view function_name(FunctionKind kind);

}  // namespace korvane
