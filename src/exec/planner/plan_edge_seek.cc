// The Planner's edge seek: a filter over a one-hop expand of one edge type from a node scan,
//   MATCH (a:L)-[k:T]->(b) WHERE k.p > c ...
// starts from the edges an index on T's p lists instead of from every node of L, when one of
// the filter's conjuncts is a look-up that index serves (see index_lookup.h). The whole
// predicate still filters the seek's rows.
#include "exec/edge_seek_operator.h"
#include "exec/filter_operator.h"
#include "exec/planner/index_lookup.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

std::optional<Result<Planned>> Planner::plan_edge_seek(const LogicalOperator& filter_op) {
    const auto& expand_op = filter_op.input();
    if (expand_op.kind() != OperatorKind::Expand) return std::nullopt;
    const auto& expand = expand_op.as<ExpandOp>();
    if (!expand.edge || expand.length || expand.edge_types.size() != 1 ||
        expand.direction == ExpandDirection::Both) {
        return std::nullopt;
    }
    const auto& scan_op = expand_op.input();
    if (scan_op.kind() != OperatorKind::NodeScan) return std::nullopt;
    const auto& scan = scan_op.as<NodeScanOp>();
    if (scan.variable.id != expand.from.id || expand.to.id == expand.from.id) return std::nullopt;
    if (outer_ && (outer_->slot_of(scan.variable.id) || outer_->slot_of(expand.to.id) ||
                   outer_->slot_of(expand.edge->id))) {
        return std::nullopt;
    }
    auto type = context_.store.find_edge_type(expand.edge_types[0]);
    if (!type) return std::nullopt;
    const auto& predicate = filter_op.as<FilterOp>().predicate;
    auto seek = choose_index_seek(true, expand.edge_types[0], expand.edge->id, predicate);
    if (!seek) return std::nullopt;

    PlannedColumns columns{{scan.variable.id, LogicalType::Kind::Node, false},
                           {expand.edge->id, LogicalType::Kind::Edge, false},
                           {expand.to.id, LogicalType::Kind::Node, false}};
    auto compiled = compile(predicate, columns);
    if (!compiled) return fail(compiled.error());
    OperatorPtr op = std::make_unique<EdgeSeekOperator>(
        context_, std::move(seek->source), label_filter(scan.label), std::vector<uint32_t>{*type},
        direction_of(expand.direction));
    if (profile_) {
        const size_t index = profile_->open(render_line(scan_op).substr(9) + " " +
                                            render_line(expand_op).substr(7) + " " + seek->text);
        profile_->close(index, "EdgeIndexSeek", seek->estimate);
        op = profiled(std::move(op), index);
    }
    OperatorPtr filter = std::make_unique<FilterOperator>(context_, std::move(op),
                                                          std::move(*compiled));
    return Planned{std::move(filter), std::move(columns)};
}

}  // namespace korvane::exec
