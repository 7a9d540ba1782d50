// ReachOperator: for each input row, every node that some walk of `lower..upper` matching
// edges (no edge twice) reaches from the node in one column, each node once: the input row,
// then the node. It stands in for a VarExpandOperator whose rows only feed a consumer that
// duplicates cannot change (DISTINCT, distinct aggregates, EXISTS). Per start node it picks
// the cheapest exact search:
// - minimum length 0 or 1: breadth first by distance with one visited set. A node other than
//   the start is reached exactly when its distance is at most `upper` (a shortest walk uses no
//   edge twice). The start is reached when it lies on a cycle of at most `upper` edges: a
//   directed edge back into it, or, undirected, an edge joining two nodes whose shortest
//   walks leave the start by different edges (see `closes_cycle`).
// - larger minimum lengths, directed, where no walk within the bounds can repeat an edge:
//   level by level, each level the set of nodes some walk of that length ends at.
// - otherwise the walks are enumerated and each end node reported once.
// The search goes one frontier node (or a bounded number of walks) at a time, so a consumer
// that needs one row (EXISTS) stops it early. Memory is bounded by the nodes one row reaches.
#pragma once

#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "exec/input_row_cursor.h"
#include "exec/physical_operator.h"
#include "exec/var_expand_operator.h"
#include "exec/walk_enumerator.h"

namespace korvane::exec {

class ReachOperator final : public PhysicalOperator {
public:
    ReachOperator(const ExecContext& context, OperatorPtr input, size_t source_column,
                  WalkShape shape, std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), rows_(*input_),
          source_column_(source_column), shape_(std::move(shape)), walks_(shape_),
          output_types_(std::move(output_types)) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Reach"; }

private:
    enum class Search { ByDistance, ByLevel, ByWalk };
    // Where a node was first found: its distance, and the first edge of the walk that found
    // it (undirected searches only).
    struct Mark {
        int64_t depth;
        uint64_t branch;
    };

    // Starts the search of the next input row with a start node; false when the input is
    // exhausted.
    Result<bool> load_next_row();
    void start(NodeId node);
    // One step of the current row's search, appending what it reaches first to reached_;
    // false once the search is over.
    bool grow();
    bool grow_by_distance();
    bool grow_by_level();
    bool grow_by_walk();
    // Whether an undirected step from `node` (found as `from`) over `edge` to the already
    // found `neighbour` closes a cycle through the start within the upper bound.
    bool closes_cycle(NodeId node, const Mark& from, EdgeId edge, NodeId neighbour) const;
    void report(NodeId node);
    bool within_upper(int64_t length) const { return !shape_.upper || length <= *shape_.upper; }

    const ExecContext& context_;
    OperatorPtr input_;
    InputRowCursor rows_;
    size_t source_column_;
    WalkShape shape_;
    WalkEnumerator walks_;
    std::vector<LogicalType> output_types_;

    bool exhausted_ = false;
    bool searching_ = false;  // the current row's search may reach more nodes
    Search search_ = Search::ByDistance;
    NodeId start_;
    bool start_reached_ = false;
    boost::unordered_flat_map<uint64_t, Mark> found_;     // by distance: every node met
    boost::unordered_flat_set<uint64_t> reported_;        // by level and by walk
    boost::unordered_flat_set<uint64_t> next_level_set_;  // by level: the level being built
    std::vector<NodeId> frontier_;
    std::vector<NodeId> next_frontier_;
    size_t frontier_index_ = 0;
    int64_t depth_ = 0;  // of the frontier's nodes
    std::vector<NodeId> reached_;  // found and not yet emitted
    size_t reached_index_ = 0;
};

}  // namespace korvane::exec
