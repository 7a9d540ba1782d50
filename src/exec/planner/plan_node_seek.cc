// The Planner's node look-up: a filter `id(x) = e` over a cross join whose new side scans x
// alone, where e reads only the other side, is planned as a NodeSeekOperator.
#include "exec/node_seek_operator.h"
#include "exec/planner/planner.h"
#include "plan/optimizer.h"

namespace korvane::exec {

using namespace plan;

namespace {

// The scanned variable's id call and the other operand of `id(x) = e` (either order).
std::optional<std::pair<const LogicalExpression*, const LogicalExpression*>> id_equality(
    const LogicalExpression& e) {
    if (e.kind != ExpressionKind::Binary || e.binary_op != BinaryOp::Eq) return std::nullopt;
    for (size_t side : {0u, 1u}) {
        const LogicalExpression& call = e.children[side];
        if (call.kind == ExpressionKind::Function && call.function == FunctionKind::Id &&
            call.children.size() == 1 && call.children[0].kind == ExpressionKind::Variable) {
            return std::pair{&call, &e.children[1 - side]};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Result<Planned>> Planner::try_plan_node_seek(const LogicalOperator& filter) {
    if (outer_) return std::nullopt;
    const LogicalOperator& join = filter.input();
    if (join.kind() != OperatorKind::Join || join.as<JoinOp>().type != JoinType::Cross) {
        return std::nullopt;
    }
    const LogicalOperator& scan = join.input(1);
    if (scan.kind() != OperatorKind::NodeScan) return std::nullopt;
    auto equality = id_equality(filter.as<FilterOp>().predicate);
    if (!equality) return std::nullopt;
    const VariableId seeked = scan.as<NodeScanOp>().variable.id;
    if (equality->first->children[0].variable.id != seeked) return std::nullopt;
    for (VariableId read : collect_variables(*equality->second)) {
        if (read == seeked) return std::nullopt;
    }
    auto left = plan(join.input(0));
    if (!left) return Result<Planned>(std::unexpected(left.error()));
    auto id = compile(*equality->second, left->columns);
    if (!id) return Result<Planned>(std::unexpected(id.error()));
    PlannedColumns columns = left->columns;
    columns.push_back({seeked, LogicalType::Kind::Node, false});
    auto seek = std::make_unique<NodeSeekOperator>(context_, std::move(left->op), std::move(*id),
                                                   label_filter(scan.as<NodeScanOp>().label),
                                                   types_of(columns));
    return Result<Planned>(Planned{std::move(seek), std::move(columns)});
}

}  // namespace korvane::exec
