// The Planner's walk with a profile: each logical operator becomes an entry (opened before
// its inputs are planned, so entries come in tree order), closed with the physical
// operator's name and the estimate computed from its inputs' estimates.
#include <string>

#include "exec/planner/cardinality.h"
#include "exec/planner/planner.h"

namespace korvane::exec {

using namespace plan;

namespace {

// The operator's line without its logical name: "n:Person", "(n.age > 30)", ...
std::string operator_detail(const LogicalOperator& op) {
    std::string line = render_line(op);
    const std::string_view name = operator_name(op.kind());
    if (line.starts_with(name)) line.erase(0, name.size());
    if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    return line;
}

}  // namespace

OperatorPtr Planner::profiled(OperatorPtr op, size_t index) const {
    return std::make_unique<ProfiledOperator>(std::move(op), profile_, index);
}

Result<Planned> Planner::plan(const LogicalOperator& op) {
    const bool above = repeats_harmless_;
    repeats_harmless_ = repeats_harmless_below(op, above);
    auto planned = plan_checked(op);
    repeats_harmless_ = above;
    return planned;
}

Result<Planned> Planner::plan_checked(const LogicalOperator& op) {
    if (!profile_) return plan_operator(op);
    const size_t index = profile_->open(operator_detail(op));
    auto planned = plan_operator(op);
    if (!planned) return planned;
    std::vector<double> inputs;
    for (size_t child : profile_->at(index).children) {
        inputs.push_back(profile_->at(child).estimated_rows);
    }
    profile_->close(index, std::string(planned->op->name()),
                    estimate_rows(op, inputs, context_.store));
    planned->op = profiled(std::move(planned->op), index);
    return planned;
}

}  // namespace korvane::exec
