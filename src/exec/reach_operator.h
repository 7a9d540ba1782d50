// ReachOperator: for each input row, every node that some walk of `lower..upper` matching
// edges (no edge twice) reaches from the node in one column, each node once: the input row,
// then the node. It stands in for a VarExpandOperator whose rows only feed a consumer that
// duplicates cannot change (DISTINCT, distinct aggregates, EXISTS), so it searches
// breadth-first with one visited set instead of enumerating walks. Exact for a directed walk
// with a minimum length of 0 or 1: a node other than the start is reached by such a walk
// exactly when its distance is at most `upper` (a shortest walk uses no edge twice); the
// start itself is reached by a closing edge into it, found at the same time. Memory is
// bounded by the nodes one row reaches.
#pragma once

#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"
#include "exec/var_expand_operator.h"

namespace korvane::exec {

class ReachOperator final : public PhysicalOperator {
public:
    ReachOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                  WalkShape shape, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_),
          source_column_(source_column), shape_(std::move(shape)),
          output_types_(std::move(output_types)) {}

    // Whether the operator answers exactly for this shape (see above).
    static bool exact_for(const WalkShape& shape);

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Reach"; }

private:
    // Starts the search of the next input row with a start node; false when the input is
    // exhausted.
    Result<bool> load_next_row();
    void start(NodeId node);
    // Expands one node of the frontier (or moves to the next level), appending what it
    // reaches first to reached_; false once the row's search is over.
    bool grow();

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    WalkShape shape_;
    std::vector<LogicalType> output_types_;

    bool exhausted_ = false;
    bool searching_ = false;  // the current row's search may reach more nodes
    // The search goes level by level, one frontier node at a time, so a consumer that needs
    // one row (EXISTS) stops it early.
    NodeId start_;
    bool start_reached_ = false;
    boost::unordered_flat_set<uint64_t> visited_;
    std::vector<NodeId> frontier_;
    std::vector<NodeId> next_frontier_;
    size_t frontier_index_ = 0;
    int64_t depth_ = 0;  // of the frontier's nodes
    std::vector<NodeId> reached_;  // found and not yet emitted
    size_t reached_index_ = 0;
};

}  // namespace korvane::exec
