// NodeSeekOperator: the nodes a query can name without a scan, by identifier
// (`id(n) = 5`, `id(n) IN [...]`) or through a property index. A candidate source lists them
// when the operator first runs (so it sees the statement's earlier changes); each candidate
// the snapshot sees (carrying the label, when one is asked) is yielded once, in ascending id
// order. Candidates may be a superset: the planner keeps the predicate as a filter above.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/ids.h"
#include "exec/physical_operator.h"
#include "exec/scan_operator.h"

namespace korvane::exec {

// Appends candidate identifiers, in any order, possibly repeated or of no node.
using CandidateSource = std::function<void(const ExecContext&, std::vector<uint64_t>&)>;

class NodeSeekOperator final : public PhysicalOperator {
public:
    // `name`: IdSeek or IndexSeek.
    NodeSeekOperator(const ExecContext& context, LabelFilter filter, CandidateSource source,
                     std::string_view name)
        : context_(context), filter_(filter), source_(std::move(source)), name_(name) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return name_; }

private:
    bool wanted(NodeId id) const;

    const ExecContext& context_;
    LabelFilter filter_;
    CandidateSource source_;
    std::string_view name_;
    bool loaded_ = false;
    std::vector<uint64_t> ids_;  // ascending, unique once loaded
    size_t position_ = 0;
};

}  // namespace korvane::exec
