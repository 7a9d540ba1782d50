#include "algo/edge_weight.h"

namespace korvane::algo {

double numeric_or(const Value& value, double fallback) {
    if (value.is_float()) return value.float_unchecked();
    if (value.is_int()) return static_cast<double>(value.int_unchecked());
    return fallback;
}

std::vector<double> gather_edge_numbers(const GraphSource& source, const GraphSnapshot& graph,
                                        PropertyName property, double fallback) {
    std::vector<double> numbers(graph.edge_count(), fallback);
    if (!property || numbers.empty()) return numbers;
    std::vector<Value> values(graph.edge_count());
    source.edge_property(*property, graph.edges(), values);
    for (size_t i = 0; i < values.size(); ++i) numbers[i] = numeric_or(values[i], fallback);
    return numbers;
}

}  // namespace korvane::algo
