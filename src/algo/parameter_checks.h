// Domain checks for algorithm parameters. A failed check is a value naming the parameter; the
// binding layer raises it as ValueError.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "algo/edge_weight.h"
#include "algo/graph_source.h"

namespace korvane::algo {

struct ParameterError {
    std::string message;
};
using ParameterCheck = std::expected<void, ParameterError>;

// value in [0, 1]; NaN fails.
ParameterCheck check_unit_interval(std::string_view name, double value);
// value >= 0; NaN fails.
ParameterCheck check_non_negative(std::string_view name, double value);
ParameterCheck check_non_negative(std::string_view name, int64_t value);
// Every edge between nodes of the graph weighs >= 0 under extract_weight (no NaN); for the
// algorithms that need it (Dijkstra, A*). No property means every edge weighs 1.0.
ParameterCheck check_non_negative_weights(const GraphSource& source, std::string_view name,
                                          PropertyName weight);
// Same check on weights already gathered per edge.
ParameterCheck check_non_negative_weights(std::string_view name, std::span<const double> weights);

}  // namespace korvane::algo
