#include "algo/edge_weight.h"

#include <memory>

#include <algorithm>
#include <numeric>

namespace korvane::algo {

double numeric_or(const Value& value, double fallback) {
    if (value.is_float()) return value.float_unchecked();
    if (value.is_int()) return static_cast<double>(value.int_unchecked());
    return fallback;
}

namespace {

// Slots ordered by ascending edge id, so the store reads its property columns front to back
// instead of jumping around in adjacency order. Edge ids are dense from 0, so a counting pass
// over the id range usually replaces the sort.
std::vector<uint32_t> slots_by_edge_id(const std::vector<EdgeId>& edges) {
    uint64_t max_id = 0;
    for (EdgeId e : edges) max_id = std::max(max_id, e.value);
    std::vector<uint32_t> order(edges.size());
    if (max_id < 4 * uint64_t{edges.size()} + 1024) {
        std::vector<uint32_t> count(max_id + 2, 0);
        for (EdgeId e : edges) ++count[e.value + 1];
        for (size_t i = 0; i + 1 < count.size(); ++i) count[i + 1] += count[i];
        for (uint32_t s = 0; s < edges.size(); ++s) order[count[edges[s].value]++] = s;
    } else {
        std::iota(order.begin(), order.end(), uint32_t{0});
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return edges[a] < edges[b]; });
    }
    return order;
}

}  // namespace

std::vector<double> gather_edge_numbers(const GraphSource& source, const GraphSnapshot& graph,
                                        PropertyName property, double fallback) {
    std::vector<double> numbers(graph.edge_count(), fallback);
    if (!property || numbers.empty()) return numbers;
    if (auto kept = source.cached_edge_numbers(graph, *property, fallback)) return *kept;
    std::vector<uint32_t> order = slots_by_edge_id(graph.edges());
    std::vector<EdgeId> sorted_edges(order.size());
    for (size_t i = 0; i < order.size(); ++i) sorted_edges[i] = graph.edge(order[i]);
    std::vector<double> sorted_numbers(order.size());
    source.edge_numbers(*property, sorted_edges, fallback, sorted_numbers);
    for (size_t i = 0; i < order.size(); ++i) numbers[order[i]] = sorted_numbers[i];
    source.remember_edge_numbers(graph, *property, fallback,
                                 std::make_shared<const std::vector<double>>(numbers));
    return numbers;
}

}  // namespace korvane::algo
