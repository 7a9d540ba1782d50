/*
 * Builds the profile tree as the planner opens and closes operators, and fills its counters as
 * ProfiledOperator wrappers run. open and close form a stack: a new entry's depth is the number of
 * open entries, and it becomes a child of the innermost one. Each wrapper adds its time and rows
 * into entry index_ of the shared profile.
 */
#include "exec/plan_profile.h"

#include <chrono>

namespace korvane::exec {

size_t PlanProfile::open(std::string detail) {
    const size_t index = operators_.size();
    OperatorProfile entry;
    entry.detail = std::move(detail);
    entry.depth = open_.size();
    // The parent records index before the push_back, which is correct because entries are appended
    // in order.
    if (!open_.empty()) operators_[open_.back()].children.push_back(index);
    operators_.push_back(std::move(entry));
    open_.push_back(index);
    return index;
}

void PlanProfile::close(size_t index, std::string name, double estimated_rows) {
    // Operators close innermost first; a failed plan may leave inner ones open.
    while (!open_.empty() && open_.back() != index) open_.pop_back();
    // If index was not open at all, the loop above has already emptied the stack.
    if (!open_.empty()) open_.pop_back();
    operators_[index].name = std::move(name);
    operators_[index].estimated_rows = estimated_rows;
}

uint64_t PlanProfile::rows_in(size_t index) const {
    uint64_t rows = 0;
    // A leaf has no children, so it reports 0 rows in.
    for (size_t child : operators_[index].children) rows += operators_[child].rows_out;
    return rows;
}

uint64_t PlanProfile::self_nanos(size_t index) const {
    uint64_t nanos = operators_[index].inclusive_nanos;
    for (size_t child : operators_[index].children) {
        const uint64_t below = operators_[child].inclusive_nanos;
        // Clamped at zero instead of wrapping: inclusive 100 with children 70 and 40 gives 30,
        // then 0.
        nanos = nanos > below ? nanos - below : 0;
    }
    return nanos;
}

std::string PlanProfile::tree_text(size_t index) const {
    const OperatorProfile& entry = operators_[index];
    std::string text(entry.depth * 2, ' ');
    text += entry.name;
    if (!entry.detail.empty()) text += " " + entry.detail;
    return text;
}

Result<bool> ProfiledOperator::next(DataChunk& chunk) {
    const auto start = std::chrono::steady_clock::now();
    auto more = inner_->next(chunk);
    // The timer spans the inner call, so it includes every operator the inner one pulls from.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    OperatorProfile& entry = profile_->at(index_);
    entry.inclusive_nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Rows are added only when a batch came back, not at the end of the stream or on an error.
    if (more && *more) entry.rows_out += chunk.row_count();
    return more;
}

}  // namespace korvane::exec
