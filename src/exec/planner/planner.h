// Planner: the physical planner's walk. One method per logical operator family, each in the
// plan_*.cc file of its family; expressions compile in plan_expression.cc.
//
// Every planned operator comes with its output columns: the variable id each column holds,
// its type, and whether a left join may have left it null.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/logical_type.h"
#include "exec/edge_matcher.h"
#include "exec/node_seek_operator.h"
#include "exec/row_node_seek_operator.h"
#include "exec/physical_expression.h"
#include "exec/physical_operator.h"
#include "exec/plan_profile.h"
#include "exec/scan_operator.h"
#include "exec/var_expand_operator.h"
#include "exec/set_items.h"
#include "plan/logical_operator.h"

namespace korvane::exec {

struct PlannedColumn {
    plan::VariableId id = plan::kUnboundVariable;
    LogicalType type;
    bool nullable = false;  // from the optional side of a left join
};
using PlannedColumns = std::vector<PlannedColumn>;

struct Planned {
    OperatorPtr op;
    PlannedColumns columns;
};

std::vector<LogicalType> types_of(const PlannedColumns& columns);
std::optional<size_t> position_of(const PlannedColumns& columns, plan::VariableId id);
EntityKind entity_of(const LogicalType& type);
std::unexpected<Error> semantic_error(std::string message);

// The variables of an enclosing row that an EXISTS subquery reads, by slot.
struct OuterScope {
    std::shared_ptr<std::vector<Value>> row;
    std::vector<plan::VariableId> ids;
    std::vector<LogicalType> types;

    std::optional<size_t> slot_of(plan::VariableId id) const;
};

// The scan operators' direction for a logical expand direction (plan_scan_expand.cc).
Direction direction_of(plan::ExpandDirection direction);

class Planner {
public:
    Planner(const plan::LogicalPlan& plan, const ExecContext& context,
            std::shared_ptr<PlanProfile> profile = nullptr)
        : plan_(plan), context_(context), profile_(std::move(profile)) {}

    // plan_profiled.cc: plans `op`, listing it in the profile when there is one.
    Result<Planned> plan(const plan::LogicalOperator& op);
    Result<Planned> plan_checked(const plan::LogicalOperator& op);
    Result<PhysicalExpr> compile(const plan::LogicalExpression& e, const PlannedColumns& columns);

private:
    Result<PhysicalExpr> compile_node(const plan::LogicalExpression& e,
                                      const PlannedColumns& columns);
    // physical_planner.cc: one logical operator by its family's method.
    Result<Planned> plan_operator(const plan::LogicalOperator& op);
    // plan_profiled.cc: `op` wrapped to count into the profile entry `index`.
    OperatorPtr profiled(OperatorPtr op, size_t index) const;
    // plan_scan_expand.cc
    Result<Planned> plan_scan(const plan::NodeScanOp& scan);
    Result<Planned> plan_expand(const plan::LogicalOperator& op);
    Result<Planned> plan_count_expand(const plan::LogicalOperator& expand_op);
    Result<Planned> plan_var_expand(const plan::ExpandOp& expand, Planned input, size_t source);
    // Records that the expand's edge, if it belongs to a group, is planned at `column`.
    void note_group_edge(const plan::ExpandOp& expand, size_t column);
    // The columns of `columns` holding the edges of the expand's group planned before it.
    std::vector<size_t> earlier_group_edges(const plan::ExpandOp& expand,
                                            const PlannedColumns& columns) const;
    // In a subquery: keeps only the rows whose columns from `first_new` on agree with the
    // enclosing row's entities of the same ids.
    Planned keep_outer_bindings(Planned planned, size_t first_new) const;
    // Whether repeated rows out of `op`'s inputs leave the query's answer unchanged, given
    // whether repeats of `op`'s own rows do (`above`).
    static bool repeats_harmless_below(const plan::LogicalOperator& op, bool above);
    Result<WalkShape> walk_shape(const plan::ExpandOp& expand) const;
    EdgeMatcher edge_matcher(const plan::ExpandOp& expand) const;
    LabelFilter label_filter(const std::optional<std::string>& label) const;
    // plan_seek.cc: a filter over a scan as a seek, when the filter names identifiers.
    std::optional<Result<Planned>> plan_id_seek(const plan::LogicalOperator& filter_op);
    struct IndexSeek {
        CandidateSource source;
        bool equality = false;
        double estimate = 0;
        std::string text;
    };
    std::optional<IndexSeek> index_seek(const plan::NodeScanOp& scan,
                                        const plan::LogicalExpression& predicate) const;
    std::optional<IndexSeek> choose_index_seek(bool on_edges, std::string_view label,
                                               plan::VariableId variable,
                                               const plan::LogicalExpression& predicate) const;
    // plan_edge_seek.cc: a filter over a one-hop expand as an edge index seek (or scan).
    std::optional<Result<Planned>> plan_edge_seek(const plan::LogicalOperator& filter_op);
    std::optional<Result<Planned>> plan_edge_seek_join(const plan::LogicalOperator& filter_op);
    std::optional<IndexSeek> edge_index_seek(const plan::ExpandOp& expand,
                                             const plan::LogicalExpression& predicate) const;
    std::optional<std::vector<uint32_t>> edge_type_ids(const plan::ExpandOp& expand) const;
    // plan_join.cc
    Result<Planned> plan_join(const plan::LogicalOperator& op);
    Result<Planned> plan_union(const plan::LogicalOperator& op);
    // plan_projection.cc
    Result<Planned> plan_filter(const plan::LogicalOperator& op);
    Result<Planned> plan_project(const plan::LogicalOperator& op);
    Result<Planned> plan_aggregate(const plan::LogicalOperator& op);
    Result<Planned> plan_distinct(const plan::LogicalOperator& op);
    Result<Planned> plan_return(const plan::LogicalOperator& op);
    Result<Planned> plan_unwind(const plan::LogicalOperator& op);
    // plan_order.cc
    Result<Planned> plan_sort(const plan::LogicalOperator& op, std::optional<uint64_t> budget);
    Result<Planned> plan_skip_limit(const plan::LogicalOperator& op);
    Result<uint64_t> constant_count(const plan::LogicalExpression& e, const char* clause);
    // The value of an expression that reads no row, computed once now.
    Result<std::optional<Value>> evaluate_once(const plan::LogicalExpression& e);
    // plan_update.cc
    Result<Planned> plan_create(const plan::LogicalOperator& op);
    Result<Planned> plan_delete(const plan::LogicalOperator& op);
    // plan_node_seek.cc: a planned look-up, or nothing when the filter has another shape.
    std::optional<Result<Planned>> try_plan_node_seek(const plan::LogicalOperator& filter);
    // plan_write.cc
    Result<Planned> plan_set(const plan::LogicalOperator& op);
    Result<Planned> plan_delete_clause(const plan::LogicalOperator& op);
    Result<Planned> plan_merge(const plan::LogicalOperator& op);
    Result<Planned> plan_foreach(const plan::LogicalOperator& op);
    Result<Planned> plan_argument();
    Result<std::vector<SetItem>> set_items(const std::vector<plan::SetItemSpec>& specs,
                                           const PlannedColumns& columns);
    Result<std::vector<std::pair<uint32_t, PhysicalExpr>>> keyed_values(
        const plan::PropertyAssignments& assignments, const PlannedColumns& columns);
    // plan_entity_column.cc: `input` with its column `column` holding identifiers of `kind`;
    // a row whose value there is of another kind fails the query, with a caret at `span`.
    Result<Planned> entity_column(Planned input, size_t column, EntityKind kind,
                                  SourceSpan span = {});
    // plan_expression.cc
    Result<PhysicalExpr> compile_variable(const plan::VariableRef& ref,
                                          const PlannedColumns& columns);
    Result<PhysicalExpr> compile_exists(const plan::LogicalExpression& e,
                                        const PlannedColumns& columns);
    Result<PhysicalExpr> compile_comprehension(const plan::LogicalExpression& e,
                                               const PlannedColumns& columns);
    // The type of a variable of the row or of an enclosing query's row; Any when unknown.
    LogicalType variable_type(plan::VariableId id, const PlannedColumns& columns) const;
    // The column type a projected expression keeps: an entity variable stays an entity.
    LogicalType projected_type(const plan::LogicalExpression& e,
                               const PlannedColumns& columns) const;
    // plan_value_type.cc: the static type of a value, following lists and maps to their
    // members (a walk's edges, nodes(p), collected nodes); Any when unknown.
    LogicalType value_type(const plan::LogicalExpression& e, const PlannedColumns& columns) const;
    // The type of the items of a list expression; Any when unknown.
    LogicalType list_element_type(const plan::LogicalExpression& list,
                                  const PlannedColumns& columns) const;
    PhysicalExpr entity_index(PhysicalExpr index, const plan::LogicalExpression& e,
                              const PlannedColumns& columns) const;

    const plan::LogicalPlan& plan_;
    const ExecContext& context_;
    std::shared_ptr<PlanProfile> profile_;
    const OuterScope* outer_ = nullptr;
    // While planning an operator: repeats of its rows cannot change the answer (it feeds a
    // DISTINCT, a distinct aggregate or an EXISTS through operators that treat rows one by
    // one), so a walk may yield each end node once instead of once per walk.
    bool repeats_harmless_ = false;
    // Per edge group of single-edge expands: the edges planned so far and their columns.
    std::unordered_map<size_t, std::vector<std::pair<plan::VariableId, size_t>>> edge_groups_;
    // The feeds of the FOREACH bodies being planned, innermost last, with their columns.
    std::vector<std::pair<std::shared_ptr<DataChunk>, PlannedColumns>> arguments_;
};

}  // namespace korvane::exec
