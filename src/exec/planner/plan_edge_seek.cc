// The Planner's edge seek: a filter over a one-hop expand of one edge type from a node scan,
//   MATCH (a:L)-[k:T]->(b) WHERE k.p > c ...
// starts from the edges an index on T's p lists instead of from every node of L, when one of
// the filter's conjuncts is a look-up that index serves (see index_lookup.h). Without such an
// index, when L holds most nodes, it reads every edge in id order instead (EdgeScan): the
// edges and their property columns sequentially rather than scattered along adjacency lists.
// The whole predicate still filters the rows.
#include "exec/edge_seek_operator.h"
#include "exec/filter_operator.h"
#include "exec/planner/index_lookup.h"
#include "exec/planner/cardinality.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

namespace {

// An edge scan reads every edge once: worth it when the start label holds at least this
// share of the nodes (the expand would then visit most edges anyway).
constexpr double kEdgeScanLabelShare = 0.5;

bool filters_edge_property(const LogicalExpression& predicate, VariableId edge) {
    std::vector<const LogicalExpression*> parts;
    conjuncts(predicate, parts);
    for (const LogicalExpression* part : parts) {
        if (lookup_of(*part, edge)) return true;
    }
    return false;
}

}  // namespace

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
    std::string_view name = "EdgeIndexSeek";
    if (!seek) {
        const LpgStore& store = context_.store;
        const double nodes = static_cast<double>(store.node_count());
        if (!filters_edge_property(predicate, expand.edge->id) ||
            label_cardinality(store, scan.label) < kEdgeScanLabelShare * nodes) {
            return std::nullopt;
        }
        // No candidate source: the operator reads every edge.
        seek = IndexSeek{CandidateSource{}, false, static_cast<double>(store.edge_count()), ""};
        name = "EdgeScan";
    }

    note_group_edge(expand, 1);
    PlannedColumns columns{{scan.variable.id, LogicalType::Kind::Node, false},
                           {expand.edge->id, LogicalType::Kind::Edge, false},
                           {expand.to.id, LogicalType::Kind::Node, false}};
    auto compiled = compile(predicate, columns);
    if (!compiled) return fail(compiled.error());
    OperatorPtr op = std::make_unique<EdgeSeekOperator>(
        context_, std::move(seek->source), label_filter(scan.label), std::vector<uint32_t>{*type},
        direction_of(expand.direction), name);
    if (profile_) {
        std::string detail = render_line(scan_op).substr(9) + " " +
                             render_line(expand_op).substr(7);
        if (!seek->text.empty()) detail += " " + seek->text;
        const size_t index = profile_->open(std::move(detail));
        profile_->close(index, std::string(name), seek->estimate);
        op = profiled(std::move(op), index);
    }
    OperatorPtr filter = std::make_unique<FilterOperator>(context_, std::move(op),
                                                          std::move(*compiled));
    return Planned{std::move(filter), std::move(columns)};
}

}  // namespace korvane::exec
