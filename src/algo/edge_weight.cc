#include "algo/edge_weight.h"

#include <algorithm>
#include <memory>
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

// Fills numbers from the kept array; false when too many edges are newer than it.
bool numbers_from_kept(const GraphSource& source, const GraphSnapshot& graph,
                       std::string_view property, double fallback,
                       const std::vector<double>& by_id, std::vector<double>& numbers) {
    std::vector<uint32_t> newer_slots;
    for (size_t slot = 0; slot < numbers.size(); ++slot) {
        const uint64_t id = graph.edge(slot).value;
        if (id < by_id.size()) {
            numbers[slot] = by_id[id];
        } else {
            newer_slots.push_back(static_cast<uint32_t>(slot));
            if (newer_slots.size() > numbers.size() / 8) return false;
        }
    }
    std::vector<EdgeId> newer(newer_slots.size());
    for (size_t i = 0; i < newer.size(); ++i) newer[i] = graph.edge(newer_slots[i]);
    std::vector<double> newer_numbers(newer.size());
    source.edge_numbers(property, newer, fallback, newer_numbers);
    for (size_t i = 0; i < newer.size(); ++i) numbers[newer_slots[i]] = newer_numbers[i];
    return true;
}

// Offers the numbers to the source by edge id, unless the ids are too sparse for an array.
void remember_by_id(const GraphSource& source, std::string_view property, double fallback,
                    const std::vector<EdgeId>& sorted_edges,
                    const std::vector<double>& sorted_numbers) {
    if (!source.caches_snapshots() || sorted_edges.empty()) return;
    const uint64_t end = sorted_edges.back().value + 1;
    if (end > 2 * uint64_t{sorted_edges.size()} + 1024) return;
    auto by_id = std::make_shared<std::vector<double>>(end, fallback);
    for (size_t i = 0; i < sorted_edges.size(); ++i) {
        (*by_id)[sorted_edges[i].value] = sorted_numbers[i];
    }
    source.remember_edge_numbers(property, fallback, std::move(by_id));
}

}  // namespace

std::vector<double> gather_edge_numbers(const GraphSource& source, const GraphSnapshot& graph,
                                        PropertyName property, double fallback) {
    std::vector<double> numbers(graph.edge_count(), fallback);
    if (!property || numbers.empty()) return numbers;
    if (auto kept = source.cached_edge_numbers(*property, fallback)) {
        if (numbers_from_kept(source, graph, *property, fallback, *kept, numbers)) return numbers;
    }
    std::vector<uint32_t> order = slots_by_edge_id(graph.edges());
    std::vector<EdgeId> sorted_edges(order.size());
    for (size_t i = 0; i < order.size(); ++i) sorted_edges[i] = graph.edge(order[i]);
    std::vector<double> sorted_numbers(order.size());
    source.edge_numbers(*property, sorted_edges, fallback, sorted_numbers);
    for (size_t i = 0; i < order.size(); ++i) numbers[order[i]] = sorted_numbers[i];
    remember_by_id(source, *property, fallback, sorted_edges, sorted_numbers);
    return numbers;
}

}  // namespace korvane::algo
