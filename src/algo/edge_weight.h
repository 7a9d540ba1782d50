// Edge weights, capacities and costs: the rule that turns a property value into a number, and
// the gathering of one number per snapshot slot, read once per algorithm call.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "algo/graph_snapshot.h"
#include "common/value.h"

namespace korvane::algo {

// Name of the edge property to read; absent means "no property" (every edge gets the default).
using PropertyName = std::optional<std::string_view>;

// An integer converts to float, a float is used unchanged, anything else (absent, string,
// boolean, list, ...) gives fallback.
double numeric_or(const Value& value, double fallback);

// Weights and capacities default to 1.0.
inline double extract_weight(const Value& value) { return numeric_or(value, 1.0); }
// Costs default to 0.0.
inline double extract_cost(const Value& value) { return numeric_or(value, 0.0); }

// One number per forward slot of the snapshot: the property's value through numeric_or.
std::vector<double> gather_edge_numbers(const GraphSource& source, const GraphSnapshot& graph,
                                        PropertyName property, double fallback);

inline std::vector<double> gather_weights(const GraphSource& source, const GraphSnapshot& graph,
                                          PropertyName property) {
    return gather_edge_numbers(source, graph, property, 1.0);
}

}  // namespace korvane::algo
