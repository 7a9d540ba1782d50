/*
 * Builds the symmetric CSR graph that modularity optimisation runs on, either from a snapshot or
 * by collapsing groups of nodes of an existing graph, and scores a partition of it. Both builders
 * feed rows in node order through RowBuilder, which merges repeated neighbours within a row and
 * derives each row's degree when the row is closed, so every add for a row must come before its
 * finish_row. Aggregation keeps the entry convention, so total_weight carries over unchanged from
 * level to level.
 */
#include "algo/modularity_graph.h"

#include <algorithm>
#include <cassert>

namespace korvane::algo {

namespace {

// Collects one row at a time, merging repeated neighbours into one entry.
class RowBuilder {
public:
    // position_ holds, per possible neighbour, the entry it last got; offsets starts as {0}, so
    // offsets.back() is the first entry of the open row.
    explicit RowBuilder(ModularityGraph& out, size_t n) : out_(out), position_(n, SIZE_MAX) {
        out_.offsets.assign(1, 0);
    }
    void add(Index v, double w) {
        size_t& at = position_[v];
        // A position below offsets.back() was left by an earlier row and counts as unset, so
        // positions never need clearing between rows.
        if (at == SIZE_MAX || at < out_.offsets.back()) {
            at = out_.neighbours.size();
            out_.neighbours.push_back(v);
            out_.weights.push_back(0.0);
        }
        out_.weights[at] += w;
    }
    void finish_row() {
        double sum = 0.0;
        for (size_t e = out_.offsets.back(); e < out_.neighbours.size(); ++e) sum += out_.weights[e];
        out_.degree.push_back(sum);
        out_.offsets.push_back(out_.neighbours.size());
    }

private:
    ModularityGraph& out_;
    std::vector<size_t> position_;  // entry of a neighbour in the row being built
};

double half_of_entries(const ModularityGraph& g) {
    double sum = 0.0;
    for (double d : g.degree) sum += d;
    return sum / 2.0;
}

}  // namespace

double ModularityGraph::self_weight(Index i) const {
    for (size_t e = offsets[i]; e < offsets[i + 1]; ++e) {
        if (neighbours[e] == i) return weights[e];
    }
    return 0.0;
}

ModularityGraph ModularityGraph::from_snapshot(const GraphSnapshot& g,
                                               const std::vector<double>& edge_weights) {
    assert(g.has_reverse());  // rows need every node's in-edges
    const size_t n = g.node_count();
    ModularityGraph out;
    RowBuilder rows(out, n);
    for (Index u = 0; u < n; ++u) {
        // An out-edge u→v lands in row u here and in row v through v's in-edges, giving both
        // symmetric entries; a self-loop shows up once as out and once as in, hence 2w.
        for (size_t s = g.out_begin(u); s < g.out_end(u); ++s) rows.add(g.target(s), edge_weights[s]);
        auto sources = g.in(u);
        auto slots = g.in_slots(u);
        for (size_t k = 0; k < sources.size(); ++k) rows.add(sources[k], edge_weights[slots[k]]);
        rows.finish_row();
    }
    out.total_weight = half_of_entries(out);
    return out;
}

ModularityGraph ModularityGraph::aggregate(const std::vector<Index>& group,
                                           size_t group_count) const {
    std::vector<size_t> member_offsets(group_count + 1, 0);
    // Counting sort of nodes by group: member_offsets[c] to member_offsets[c + 1] becomes the
    // slice of group c's members, in ascending node order.
    for (Index c : group) ++member_offsets[c + 1];
    for (size_t c = 0; c < group_count; ++c) member_offsets[c + 1] += member_offsets[c];
    std::vector<Index> members(group.size());
    std::vector<size_t> cursor(member_offsets.begin(), member_offsets.end() - 1);
    for (Index i = 0; i < group.size(); ++i) members[cursor[group[i]]++] = i;

    ModularityGraph out;
    RowBuilder rows(out, group_count);
    for (size_t c = 0; c < group_count; ++c) {
        for (size_t k = member_offsets[c]; k < member_offsets[c + 1]; ++k) {
            Index i = members[k];
            for (size_t e = offsets[i]; e < offsets[i + 1]; ++e) {
                // Entries between two members of one group both land on (c, c), so an internal
                // edge of weight w gives 2w, as a self-loop does.
                rows.add(group[neighbours[e]], weights[e]);
            }
        }
        rows.finish_row();
    }
    out.total_weight = total_weight;
    return out;
}

double ModularityGraph::modularity(const std::vector<Index>& community, double resolution) const {
    const size_t n = node_count();
    if (total_weight <= 0.0) return 0.0;
    double inside = 0.0;
    std::vector<double> degree_sum(n, 0.0);
    for (Index i = 0; i < n; ++i) {
        degree_sum[community[i]] += degree[i];
        for (size_t e = offsets[i]; e < offsets[i + 1]; ++e) {
            // Both directions of an internal edge count, so inside is twice the internal weight.
            // Example: one edge of weight 1 inside one community gives inside 2, m 1, expected 4
            // and, at resolution 1, (2 - 4/2) / 2 = 0.
            if (community[neighbours[e]] == community[i]) inside += weights[e];
        }
    }
    const double two_m = 2.0 * total_weight;
    double expected = 0.0;
    for (double d : degree_sum) expected += d * d;
    return (inside - resolution * expected / two_m) / two_m;
}

size_t renumber_dense(std::vector<Index>& labels) {
    Index largest = 0;
    for (Index label : labels) largest = std::max(largest, label);
    // The table is indexed by label value, so its size follows the largest label; e.g. {7, 3, 7}
    // becomes {0, 1, 0} and the count is 2.
    std::vector<Index> number(labels.empty() ? 0 : size_t{largest} + 1, kNoIndex);
    Index next = 0;
    for (Index& label : labels) {
        Index& assigned = number[label];
        if (assigned == kNoIndex) assigned = next++;
        label = assigned;
    }
    return next;
}

}  // namespace korvane::algo
