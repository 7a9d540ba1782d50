// EdgeSeekOperator: the rows of a one-hop expand from a node scan, found from the edge side
// (through an edge-property index, or every edge in id order): for each candidate edge the snapshot sees (of one of the
// types asked, with its start node carrying the label asked) one row of start node, edge and
// end node, in ascending edge id order. Candidates may be a superset: the planner keeps the
// predicate as a filter above.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "exec/node_seek_operator.h"
#include "exec/physical_operator.h"
#include "exec/scan_operator.h"
#include "storage/read_view.h"

namespace korvane::exec {

class EdgeSeekOperator final : public PhysicalOperator {
public:
    // `direction`: Outgoing (the start node is the edge's source) or Incoming (its target).
    // `name`: EdgeIndexSeek or EdgeScan. An empty `source` stands for every edge: the store's
    // by id, then those the writer created.
    EdgeSeekOperator(const ExecContext& context, CandidateSource source, LabelFilter from,
                     std::vector<uint32_t> types, Direction direction, std::string_view name)
        : context_(context), source_(std::move(source)), from_(from), types_(std::move(types)),
          direction_(direction), name_(name) {}

    // Rows whose edge value of `key` fails `admits` (or is missing) are left out: a test the
    // predicate above implies, checked before the row is made.
    void set_value_test(uint32_t key, std::function<bool(const Value&)> admits) {
        test_key_ = key;
        admits_ = std::move(admits);
    }

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return name_; }

private:
    void load();
    bool start_wanted(NodeId id) const;

    const ExecContext& context_;
    CandidateSource source_;
    LabelFilter from_;
    std::vector<uint32_t> types_;
    Direction direction_;
    std::string_view name_;
    uint32_t test_key_ = 0;
    std::function<bool(const Value&)> admits_;
    bool loaded_ = false;
    uint64_t every_below_ = 0;   // every edge: the candidates start with the ids below this
    std::vector<uint64_t> ids_;  // then these, ascending and unique once loaded
    uint64_t position_ = 0;
    bool check_ends_ = false;               // the writer deleted nodes
    const NodeBitmap* members_ = nullptr;   // the start label's nodes, when exact
};

}  // namespace korvane::exec
