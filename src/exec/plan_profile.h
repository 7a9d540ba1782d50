// PlanProfile: the physical plan as a list of operators in tree order (each after its parent,
// `depth` levels deep), with the planner's estimate of each one's rows and, once the plan has
// run under profiling, the rows each one received and produced and the time spent in it.
// ProfiledOperator is the wrapper that counts for one operator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exec/physical_operator.h"

namespace korvane::exec {

struct OperatorProfile {
    std::string name;    // the physical operator: Scan, IdSeek, Expand, Filter, ...
    std::string detail;  // what it works on: variables, labels, predicates
    size_t depth = 0;
    std::vector<size_t> children;
    double estimated_rows = 0;
    uint64_t rows_out = 0;
    uint64_t inclusive_nanos = 0;  // in this operator and everything below it
};

class PlanProfile {
public:
    // Starts an operator below the innermost open one; returns its index.
    size_t open(std::string detail);
    // Ends the innermost open operator, `index`.
    void close(size_t index, std::string name, double estimated_rows);

    const std::vector<OperatorProfile>& operators() const { return operators_; }
    OperatorProfile& at(size_t index) { return operators_[index]; }

    // Rows the operator's inputs produced, and the time spent in it alone.
    uint64_t rows_in(size_t index) const;
    uint64_t self_nanos(size_t index) const;
    // "  Filter (n.age > 30)": two spaces per level, then name and detail.
    std::string tree_text(size_t index) const;

private:
    std::vector<OperatorProfile> operators_;
    std::vector<size_t> open_;
};

// Counts the rows and time of the operator it wraps into one entry of a profile.
class ProfiledOperator final : public PhysicalOperator {
public:
    ProfiledOperator(OperatorPtr inner, std::shared_ptr<PlanProfile> profile, size_t index)
        : inner_(std::move(inner)), profile_(std::move(profile)), index_(index) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override { inner_->reset(); }
    std::string_view name() const override { return inner_->name(); }

private:
    OperatorPtr inner_;
    std::shared_ptr<PlanProfile> profile_;
    size_t index_;
};

}  // namespace korvane::exec
