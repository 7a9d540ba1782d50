// The Planner's join and union part.
#include <algorithm>

#include "exec/hash_join_operator.h"
#include "exec/planner/cardinality.h"
#include "exec/planner/planner.h"
#include "exec/union_operator.h"

namespace korvane::exec {

using namespace plan;

namespace {

// The hash join reads its build (right) side whole before the probe side streams, so the
// side the statistics expect to be smaller should build. Joins that write, optional sides
// and subqueries keep their order: later clauses must see earlier changes.
bool build_on_left(const LogicalOperator& op, const LpgStore& store, bool in_subquery) {
    if (in_subquery || op.as<JoinOp>().type == JoinType::Left) return false;
    if (writes_anything(op)) return false;
    return estimate_subtree(op.input(0), store) < estimate_subtree(op.input(1), store);
}

}  // namespace

Result<Planned> Planner::plan_join(const LogicalOperator& op) {
    const auto& join = op.as<JoinOp>();
    const bool swap = build_on_left(op, context_.store, outer_ != nullptr);
    // The build side is planned first so that plans list it first, as it runs first.
    auto right = plan(op.input(swap ? 0 : 1));
    if (!right) return right;
    auto left = plan(op.input(swap ? 1 : 0));
    if (!left) return left;
    std::vector<size_t> probe_keys;
    std::vector<size_t> build_keys;
    if (join.type != JoinType::Cross) {
        for (const auto& key : join.keys) {
            auto l = position_of(left->columns, key.id);
            auto r = position_of(right->columns, key.id);
            if (!l || !r) return fail(Error::internal("Column not found: " + key.name));
            probe_keys.push_back(*l);
            build_keys.push_back(*r);
        }
    }
    PlannedColumns columns = left->columns;
    std::vector<size_t> build_output;
    for (size_t c = 0; c < right->columns.size(); ++c) {
        if (std::find(build_keys.begin(), build_keys.end(), c) != build_keys.end()) continue;
        build_output.push_back(c);
        PlannedColumn column = right->columns[c];
        column.nullable = column.nullable || join.type == JoinType::Left;
        columns.push_back(column);
    }
    auto joined = std::make_unique<HashJoinOperator>(
        std::move(left->op), std::move(right->op), std::move(probe_keys), std::move(build_keys),
        std::move(build_output), join.type == JoinType::Left, types_of(columns));
    if (join.null_keys_match) joined->match_null_keys();
    return Planned{std::move(joined), std::move(columns)};
}

Result<Planned> Planner::plan_union(const LogicalOperator& op) {
    auto left = plan(op.input(0));
    if (!left) return left;
    auto right = plan(op.input(1));
    if (!right) return right;
    PlannedColumns columns = left->columns;
    for (size_t c = 0; c < columns.size() && c < right->columns.size(); ++c) {
        if (columns[c].type != right->columns[c].type) columns[c].type = LogicalType::Kind::Any;
        columns[c].nullable = true;
    }
    auto unioned = std::make_unique<UnionOperator>(std::move(left->op), std::move(right->op),
                                                   types_of(columns));
    return Planned{std::move(unioned), std::move(columns)};
}

}  // namespace korvane::exec
