// The Planner's ordering part: sort (bounded under LIMIT), skip and limit.
#include "exec/expression_evaluator.h"
#include "exec/planner/planner.h"
#include "exec/skip_limit_operators.h"
#include "exec/sort_operator.h"
#include "plan/constant_folder.h"

namespace korvane::exec {

using namespace plan;

// A value that folds is used directly. A parameter that does not fold is reported as missing
// before any evaluation is tried. Anything else is evaluated once. The result must be a
// non-negative integer: LIMIT 10 gives 10, while LIMIT -1 and LIMIT 2.5 both fail with the
// "non-negative integer" error that names the clause.
Result<uint64_t> Planner::constant_count(const LogicalExpression& e, const char* clause) {
    auto value = fold_constant(e);
    if (!value && e.kind == ExpressionKind::Parameter) {
        return fail(Error::internal("Missing parameter: $" + e.name));
    }
    if (!value) {
        // It reads no row (the translator checked), but calls something like rand(): it is
        // evaluated once, before any row.
        auto evaluated = evaluate_once(e);
        if (!evaluated) return fail(evaluated.error());
        value = std::move(*evaluated);
    }
    // Reached when evaluate_once yields no cell or a null cell, for example an expression that
    // evaluates to null.
    if (!value) return semantic_error(std::string(clause) + " must be a constant expression");
    if (!value->is_int() || value->int_unchecked() < 0) {
        return semantic_error(std::string(clause) + " must be a non-negative integer");
    }
    return static_cast<uint64_t>(value->int_unchecked());
}

// Compiling against an empty column list means the expression can read no input column. The
// evaluator runs over a single row with no columns, so the expression is computed exactly once. An
// empty optional stands for a missing or null result.
Result<std::optional<Value>> Planner::evaluate_once(const LogicalExpression& e) {
    auto compiled = compile(e, {});
    if (!compiled) return fail(compiled.error());
    // One row with zero columns; set_count(1) is what makes the evaluator produce one cell instead
    // of none.
    DataChunk row({}, 1);
    row.set_count(1);
    std::vector<Cell> cells;
    ExpressionEvaluator evaluator(context_);
    if (auto ok = evaluator.evaluate(*compiled, row, cells); !ok) return fail(ok.error());
    if (cells.empty() || !cells.front()) return std::optional<Value>();
    return std::optional<Value>(std::move(*cells.front()));
}

// budget is passed through to SortOperator. plan_skip_limit sets it to the number of rows a LIMIT
// above can use, and it is nullopt for a plain ORDER BY. Keys are compiled against the input's
// columns, and the columns pass through unchanged.
Result<Planned> Planner::plan_sort(const LogicalOperator& op, std::optional<uint64_t> budget) {
    auto input = plan(op.input());
    if (!input) return input;
    std::vector<SortKeySpec> keys;
    for (const auto& key : op.as<SortOp>().keys) {
        auto compiled = compile(key.expression, input->columns);
        if (!compiled) return fail(compiled.error());
        keys.push_back({std::move(*compiled), key.descending});
    }
    auto sort = std::make_unique<SortOperator>(context_, std::move(input->op),
                                                     std::move(keys), types_of(input->columns),
                                                     budget);
    return Planned{std::move(sort), std::move(input->columns)};
}

// The count is checked before the input is planned, so a bad LIMIT or SKIP fails early. For SKIP
// 20 LIMIT 10 over a sort, the sort gets a budget of 30 rows, the inner SkipOperator drops 20, and
// the outer LimitOperator passes 10.
Result<Planned> Planner::plan_skip_limit(const LogicalOperator& op) {
    const bool is_limit = op.kind() == OperatorKind::Limit;
    auto count = is_limit ? constant_count(op.as<LimitOp>().count, "LIMIT")
                          : constant_count(op.as<SkipOp>().count, "SKIP");
    if (!count) return fail(count.error());
    // Placeholder only; each branch below overwrites it.
    Result<Planned> input = std::unexpected(Error::internal("unplanned"));
    const LogicalOperator& below = op.input();
    if (is_limit && below.kind() == OperatorKind::Sort) {
        input = plan_sort(below, *count);
    } else if (is_limit && below.kind() == OperatorKind::Skip &&
               below.input().kind() == OperatorKind::Sort) {
        auto skip = constant_count(below.as<SkipOp>().count, "SKIP");
        if (!skip) return fail(skip.error());
        auto sorted = plan_sort(below.input(), *skip + *count);
        if (!sorted) return sorted;
        // This SkipOperator is the SKIP taken from below. The LIMIT itself is wrapped around it
        // after the branches.
        input = Planned{std::make_unique<SkipOperator>(std::move(sorted->op), *skip),
                        std::move(sorted->columns)};
    } else {
        input = plan(below);
    }
    if (!input) return input;
    OperatorPtr wrapped;
    if (is_limit) {
        wrapped = std::make_unique<LimitOperator>(std::move(input->op), *count);
    } else {
        wrapped = std::make_unique<SkipOperator>(std::move(input->op), *count);
    }
    return Planned{std::move(wrapped), std::move(input->columns)};
}

}  // namespace korvane::exec
