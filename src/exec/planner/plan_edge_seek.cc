// The Planner's edge seek: a filter over a one-hop expand,
//   MATCH (a:L)-[k:T1|T2]->(b) WHERE k.p > c ...
// starts from the edges that indexes on each type's p list, when for every type one of the
// filter's conjuncts is a look-up its index serves (see index_lookup.h), instead of from every
// node of L. When the expand starts from a scan, the seek stands for both; when it extends a
// longer pattern, the seek's rows are joined on the start node with the pattern's rows, if
// the statistics expect fewer candidates than the expand's rows. Without such indexes, when
// the expand starts from a scan of a label holding most nodes, it reads every edge in id order
// instead (EdgeScan): the edges and their property columns sequentially rather than scattered
// along adjacency lists. Otherwise the expand stays, and EXPLAIN shows it under the filter.
// The whole predicate still filters the rows.
#include "exec/edge_seek_operator.h"
#include "exec/filter_operator.h"
#include "exec/hash_join_operator.h"
#include "exec/planner/cardinality.h"
#include "exec/planner/index_lookup.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

namespace {

// An edge scan reads every edge once: worth it when the start label holds at least this
// share of the nodes (the expand would then visit most edges anyway).
constexpr double kEdgeScanLabelShare = 0.5;

// The first conjunct that looks up a property of the edge.
std::optional<IndexLookup> edge_property_lookup(const LogicalExpression& predicate,
                                                VariableId edge) {
    std::vector<const LogicalExpression*> parts;
    conjuncts(predicate, parts);
    for (const LogicalExpression* part : parts) {
        if (auto lookup = lookup_of(*part, edge)) return lookup;
    }
    return std::nullopt;
}

PhysicalExpr binary(PhysicalExpr left, BinaryKind op, PhysicalExpr right) {
    PhysicalExpr e;
    e.kind = ExprKind::Binary;
    e.binary = op;
    e.children.push_back(std::move(left));
    e.children.push_back(std::move(right));
    return e;
}

PhysicalExpr edges_differ(size_t column, size_t other) {
    return binary(PhysicalExpr::make_column(column, EntityKind::Edge), BinaryKind::Ne,
                  PhysicalExpr::make_column(other, EntityKind::Edge));
}

PhysicalExpr both(PhysicalExpr first, PhysicalExpr second) {
    return binary(std::move(first), BinaryKind::And, std::move(second));
}

// A one-hop expand binding its edge in one direction, to a fresh end node.
bool seekable(const ExpandOp& expand) {
    return expand.edge && !expand.length && !expand.edge_types.empty() &&
           expand.direction != ExpandDirection::Both && expand.to.id != expand.from.id;
}

}  // namespace

std::optional<std::vector<uint32_t>> Planner::edge_type_ids(const ExpandOp& expand) const {
    std::vector<uint32_t> types;
    for (const auto& name : expand.edge_types) {
        auto type = context_.store.find_edge_type(name);
        if (!type) return std::nullopt;
        types.push_back(*type);
    }
    return types;
}

// The candidates of every type's index together; nothing unless each type has one serving a
// conjunct.
std::optional<Planner::IndexSeek> Planner::edge_index_seek(
    const ExpandOp& expand, const LogicalExpression& predicate) const {
    std::optional<IndexSeek> all;
    std::vector<CandidateSource> sources;
    for (const auto& type : expand.edge_types) {
        auto seek = choose_index_seek(true, type, expand.edge->id, predicate);
        if (!seek) return std::nullopt;
        sources.push_back(std::move(seek->source));
        if (!all) {
            all = std::move(seek);
            continue;
        }
        all->estimate += seek->estimate;
        all->text += ", " + seek->text;
    }
    if (sources.size() == 1) {
        all->source = std::move(sources.front());
    } else {
        all->source = [sources = std::move(sources)](const ExecContext& context,
                                                     std::vector<uint64_t>& out) {
            for (const auto& source : sources) source(context, out);
        };
    }
    return all;
}

std::optional<Result<Planned>> Planner::plan_edge_seek(const LogicalOperator& filter_op) {
    const auto& expand_op = filter_op.input();
    if (expand_op.kind() != OperatorKind::Expand) return std::nullopt;
    const auto& expand = expand_op.as<ExpandOp>();
    if (!seekable(expand)) return std::nullopt;
    const auto& scan_op = expand_op.input();
    if (scan_op.kind() != OperatorKind::NodeScan ||
        scan_op.as<NodeScanOp>().variable.id != expand.from.id) {
        return plan_edge_seek_join(filter_op);
    }
    const auto& scan = scan_op.as<NodeScanOp>();
    if (outer_ && (outer_->slot_of(scan.variable.id) || outer_->slot_of(expand.to.id) ||
                   outer_->slot_of(expand.edge->id))) {
        return std::nullopt;
    }
    auto types = edge_type_ids(expand);
    if (!types) return std::nullopt;
    const auto& predicate = filter_op.as<FilterOp>().predicate;
    auto seek = edge_index_seek(expand, predicate);
    std::string_view name = "EdgeIndexSeek";
    std::optional<IndexLookup> scan_test;
    if (!seek) {
        const LpgStore& store = context_.store;
        const double nodes = static_cast<double>(store.node_count());
        scan_test = edge_property_lookup(predicate, expand.edge->id);
        if (!scan_test || label_cardinality(store, scan.label) < kEdgeScanLabelShare * nodes) {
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
    auto edges = std::make_unique<EdgeSeekOperator>(
        context_, std::move(seek->source), label_filter(scan.label), std::move(*types),
        direction_of(expand.direction), name);
    auto key = scan_test ? context_.store.find_property_key(scan_test->property) : std::nullopt;
    if (key) {
        // The scan leaves out the edges whose value fails the look-up's conjunct before
        // making their rows.
        edges->set_value_test(*key, admits_test(std::move(*scan_test)));
    }
    OperatorPtr op = std::move(edges);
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

// The expand extends a longer pattern: the seek's rows (start node, edge, end node) build a
// hash table on the start node, which the pattern's rows probe. The build side is read whole
// before the pattern runs, so a pattern that writes keeps its expand.
std::optional<Result<Planned>> Planner::plan_edge_seek_join(const LogicalOperator& filter_op) {
    const auto& expand_op = filter_op.input();
    const auto& expand = expand_op.as<ExpandOp>();
    const auto& input_op = expand_op.input();
    if (outer_ || writes_anything(input_op)) return std::nullopt;
    auto types = edge_type_ids(expand);
    if (!types) return std::nullopt;
    const auto& predicate = filter_op.as<FilterOp>().predicate;
    auto seek = edge_index_seek(expand, predicate);
    if (!seek || seek->estimate >= estimate_subtree(expand_op, context_.store)) {
        return std::nullopt;
    }
    size_t join_entry = 0;
    if (profile_) join_entry = profile_->open("ON " + expand.from.name);
    auto input = plan(input_op);
    if (!input) return input;
    auto from = position_of(input->columns, expand.from.id);
    if (!from) return fail(Error::internal("Column not found: " + expand.from.name));
    std::vector<size_t> distinct_from;
    if (expand.distinct_in_group) distinct_from = earlier_group_edges(expand, input->columns);
    note_group_edge(expand, input->columns.size());
    OperatorPtr edges = std::make_unique<EdgeSeekOperator>(
        context_, std::move(seek->source), LabelFilter{}, std::move(*types),
        direction_of(expand.direction), "EdgeIndexSeek");
    if (profile_) {
        const size_t index = profile_->open(render_line(expand_op).substr(7) + " " + seek->text);
        profile_->close(index, "EdgeIndexSeek", seek->estimate);
        edges = profiled(std::move(edges), index);
    }
    PlannedColumns columns = input->columns;
    columns.push_back({expand.edge->id, LogicalType::Kind::Edge, false});
    columns.push_back({expand.to.id, LogicalType::Kind::Node, false});
    OperatorPtr joined = std::make_unique<HashJoinOperator>(
        std::move(input->op), std::move(edges), std::vector<size_t>{*from},
        std::vector<size_t>{0}, std::vector<size_t>{1, 2}, false, types_of(columns));
    if (profile_) {
        profile_->close(join_entry, "HashJoin", std::min(seek->estimate,
                                                         estimate_subtree(expand_op,
                                                                          context_.store)));
        joined = profiled(std::move(joined), join_entry);
    }
    auto compiled = compile(predicate, columns);
    if (!compiled) return fail(compiled.error());
    // The expand would have skipped edges the row already holds; the join must drop them.
    const size_t edge_column = input->columns.size();
    for (size_t earlier : distinct_from) {
        *compiled = both(edges_differ(edge_column, earlier), std::move(*compiled));
    }
    OperatorPtr filter = std::make_unique<FilterOperator>(context_, std::move(joined),
                                                          std::move(*compiled));
    return Planned{std::move(filter), std::move(columns)};
}

}  // namespace korvane::exec
