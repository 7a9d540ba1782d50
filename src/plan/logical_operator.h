// LogicalOperator and LogicalPlan: the query-language-independent tree a query compiles to.
//
// A plan is a tree of LogicalOperator values; each owns its inputs (`inputs`, bottom of the
// tree last) and its expressions. Plans copy deeply and compare structurally.
//
// Operators, their payloads and inputs (rows flow upwards):
//   Empty       no payload, no input: produces nothing
//   NodeScan    leaf: binds `variable` to every node carrying `label` (any node without one)
//   Expand      1 input: follows edges from `from` in `direction`, with any of `edge_types`
//               (any type when empty), binding the edge to `edge` (when named) and the
//               neighbour to `to`. `to` is always a fresh variable: a pattern that returns to
//               a bound node expands into a fresh one and filters on equality.
//               With `length`, a walk of that many edges, each edge at most once; `edge`
//               binds the edge list and `path` the walk. A shortest search reads `target`.
//   Filter      1 input: keeps rows where `predicate` is true
//   Project     1 input: outputs exactly `projections` (expression -> output variable); a
//               projection of a bare variable under its own name keeps that variable's id
//   Join        2 inputs (left, right): Cross (no keys), Inner or Left (OPTIONAL MATCH) on
//               `keys`, variables bound on both sides with the same id; the output has each
//               key once. A null key matches nothing unless `null_keys_match`
//   Aggregate   1 input: groups on `group_by` (expression -> output variable) and computes
//               `aggregates`; outputs exactly the group and aggregate variables
//   Sort        1 input: orders by `keys`
//   Skip/Limit  1 input: `count` is a constant expression (a literal, a parameter, or
//               arithmetic on them); it must evaluate to a non-negative integer
//   Distinct    1 input: removes duplicate rows over every variable of the input
//   Return      1 input: the query's result columns, `column` being the output name
//   Create      1 input: per input row, creates `nodes` then `edges`, binding each new
//               entity to its variable
//   DeleteNode  1 input: deletes the node bound to `variable`
//   Unwind      1 input: one row per element of `list`, the element bound to `variable`
//   Union       2 inputs with the same columns: the rows of both (then Distinct unless `all`)
//
// Variable ids (filled by the binder) index LogicalPlan::variables. A physical planner walks
// the tree bottom-up (inputs first), keeps one column per variable id, and resolves every
// VariableRef in the expressions through that id; Return's `column` gives the result names.
// Join keys name ids present on both sides: the output keeps one column per key.
// EXISTS subqueries: their plan is bound in the query's id space. An operator inside it that
// introduces an id listed in the expression's `correlated` (say the NodeScan of an outer
// variable) stands for the outer row's value, not for a new binding: the subquery holds for
// an outer row when it yields a row whose correlated ids equal the outer ones.
// Parameters stay as Parameter expressions until the caller substitutes values; SKIP and
// LIMIT counts are literals unless they read a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "plan/logical_expression.h"

namespace korvane::plan {

enum class ExpandDirection : uint8_t { Outgoing, Incoming, Both };
enum class JoinType : uint8_t { Cross, Inner, Left };

struct EmptyOp {
    bool operator==(const EmptyOp&) const = default;
};
struct NodeScanOp {
    VariableRef variable;
    std::optional<std::string> label;
    bool operator==(const NodeScanOp&) const = default;
};
// `lower..upper` edges of a variable-length expand; no upper means no bound.
struct LengthBounds {
    int64_t lower = 1;
    std::optional<int64_t> upper;
    bool operator==(const LengthBounds&) const = default;
};
// Which walks a variable-length expand yields: all of them (no edge twice), or only the
// shortest ones between `from` and an already bound `target`.
enum class PathSearch : uint8_t { All, Shortest, AllShortest };
struct ExpandOp {
    VariableRef from;
    std::optional<VariableRef> edge;
    VariableRef to;
    ExpandDirection direction = ExpandDirection::Outgoing;
    std::vector<std::string> edge_types;
    // Variable length: `edge` then binds the list of edges walked and `path` the walk.
    std::optional<LengthBounds> length;
    std::optional<VariableRef> path;
    // Variable length: equalities every edge of the walk meets, constant per query.
    std::vector<std::pair<std::string, LogicalExpression>> edge_properties;
    PathSearch search = PathSearch::All;
    // Shortest searches: the bound end node the walk must reach (`to` is then bound to it).
    std::optional<VariableRef> target;
    // Single edges of one pattern share a group (0: none), and an edge marked distinct differs
    // from the edges of the group's earlier expands: one mark per hop keeps a long chain's
    // edges apart without a condition per pair.
    size_t edge_group = 0;
    bool distinct_in_group = false;
    // The node pattern walked from, where a row holding no node there is reported.
    SourceSpan from_span;
    bool operator==(const ExpandOp&) const = default;
};
struct FilterOp {
    LogicalExpression predicate;
    bool operator==(const FilterOp&) const = default;
};
struct Projection {
    LogicalExpression expression;
    VariableRef output;
    bool operator==(const Projection&) const = default;
};
struct ProjectOp {
    std::vector<Projection> projections;
    bool operator==(const ProjectOp&) const = default;
};
struct JoinOp {
    JoinType type = JoinType::Cross;
    std::vector<VariableRef> keys;
    bool null_keys_match = false;  // a null key meets a null key (rows joined back to themselves)
    bool operator==(const JoinOp&) const = default;
};
struct AggregateExpr {
    FunctionKind function = FunctionKind::Count;
    std::optional<LogicalExpression> argument;  // absent for count()
    bool distinct = false;
    VariableRef output;
    SourceSpan span;  // the call's function name in the query text; not part of equality
    bool operator==(const AggregateExpr& o) const {
        return function == o.function && argument == o.argument && distinct == o.distinct &&
               output == o.output;
    }
};
struct AggregateOp {
    std::vector<Projection> group_by;
    std::vector<AggregateExpr> aggregates;
    bool operator==(const AggregateOp&) const = default;
};
struct SortKey {
    LogicalExpression expression;
    bool descending = false;
    bool operator==(const SortKey&) const = default;
};
struct SortOp {
    std::vector<SortKey> keys;
    bool operator==(const SortOp&) const = default;
};
struct SkipOp {
    LogicalExpression count;
    bool operator==(const SkipOp&) const = default;
};
struct LimitOp {
    LogicalExpression count;
    bool operator==(const LimitOp&) const = default;
};
struct DistinctOp {
    bool operator==(const DistinctOp&) const = default;
};
struct ReturnItem {
    LogicalExpression expression;
    std::string column;
    bool operator==(const ReturnItem&) const = default;
};
struct ReturnOp {
    std::vector<ReturnItem> items;
    bool operator==(const ReturnOp&) const = default;
};
using PropertyAssignments = std::vector<std::pair<PropertyName, LogicalExpression>>;
struct CreateNodeSpec {
    VariableRef variable;
    std::vector<std::string> labels;
    PropertyAssignments properties;
    bool operator==(const CreateNodeSpec&) const = default;
};
struct CreateEdgeSpec {
    VariableRef variable;
    VariableRef from;
    VariableRef to;
    std::string type;
    PropertyAssignments properties;
    bool operator==(const CreateEdgeSpec&) const = default;
};
// The nodes first, then the edges, whose ends are bound below or among `nodes`.
struct CreateOp {
    std::vector<CreateNodeSpec> nodes;
    std::vector<CreateEdgeSpec> edges;
    bool operator==(const CreateOp&) const = default;
};
struct UnwindOp {
    LogicalExpression list;
    VariableRef variable;
    bool operator==(const UnwindOp&) const = default;
};
struct UnionOp {
    bool all = false;
    bool operator==(const UnionOp&) const = default;
};
struct DeleteNodeOp {
    VariableRef variable;
    bool operator==(const DeleteNodeOp&) const = default;
};

// One item of SET or REMOVE on a bound node or edge variable.
struct SetItemSpec {
    enum class Kind : uint8_t { Property, Replace, Merge, AddLabels, RemoveLabels };
    Kind kind = Kind::Property;
    VariableRef variable;
    std::string property;                    // Property
    std::optional<LogicalExpression> value;  // Property (absent: REMOVE, the property goes),
                                             // Replace, Merge
    std::vector<std::string> labels;         // AddLabels, RemoveLabels
    SourceSpan span;  // the item in the query text; not part of equality
    bool operator==(const SetItemSpec& o) const {
        return kind == o.kind && variable == o.variable && property == o.property &&
               value == o.value && labels == o.labels;
    }
};
struct SetOp {
    std::vector<SetItemSpec> items;
    bool operator==(const SetOp&) const = default;
};
// Deletes the nodes, edges and paths the expressions `targets` give (variables, or members
// of lists and maps).
struct DeleteOp {
    bool detach = false;
    std::vector<LogicalExpression> targets;
    bool operator==(const DeleteOp&) const = default;
};
struct MergeNodeSpec {
    VariableRef variable;
    bool bound = false;  // bound below; else introduced here
    std::vector<std::string> labels;
    PropertyAssignments properties;
    bool operator==(const MergeNodeSpec&) const = default;
};
// Connects nodes[i] and nodes[i + 1] of its MergeOp.
struct MergeEdgeSpec {
    VariableRef variable;
    std::string type;
    ExpandDirection direction = ExpandDirection::Outgoing;
    PropertyAssignments properties;
    bool operator==(const MergeEdgeSpec&) const = default;
};
// A path pattern matched as a whole or created as a whole (its unbound part).
struct MergeOp {
    std::vector<MergeNodeSpec> nodes;
    std::vector<MergeEdgeSpec> edges;
    std::vector<SetItemSpec> on_create;
    std::vector<SetItemSpec> on_match;
    bool operator==(const MergeOp&) const = default;
};
// Two inputs: the rows, and the body, run per element with the row's variables and `variable`
// bound; its leaf is an Argument.
struct ForeachOp {
    VariableRef variable;
    LogicalExpression list;
    bool operator==(const ForeachOp&) const = default;
};
// The leaf of a FOREACH body: the enclosing row plus the element.
struct ArgumentOp {
    bool operator==(const ArgumentOp&) const = default;
};

// Alternatives in the order of OperatorKind.
using OperatorPayload =
    std::variant<EmptyOp, NodeScanOp, ExpandOp, FilterOp, ProjectOp, JoinOp, AggregateOp, SortOp,
                 SkipOp, LimitOp, DistinctOp, ReturnOp, CreateOp, DeleteNodeOp, UnwindOp, UnionOp,
                 SetOp, DeleteOp, MergeOp, ForeachOp, ArgumentOp>;
enum class OperatorKind : uint8_t {
    Empty, NodeScan, Expand, Filter, Project, Join, Aggregate, Sort, Skip, Limit, Distinct,
    Return, Create, DeleteNode, Unwind, Union, Set, Delete, Merge, Foreach, Argument
};

struct LogicalOperator {
    OperatorPayload payload;
    std::vector<LogicalOperator> inputs;

    OperatorKind kind() const { return static_cast<OperatorKind>(payload.index()); }
    template <typename Op> Op& as() { return std::get<Op>(payload); }
    template <typename Op> const Op& as() const { return std::get<Op>(payload); }
    LogicalOperator& input(size_t i = 0) { return inputs[i]; }
    const LogicalOperator& input(size_t i = 0) const { return inputs[i]; }
    bool operator==(const LogicalOperator&) const = default;
};

// Wraps `input` in a new one-input operator.
LogicalOperator make_unary_operator(OperatorPayload payload, LogicalOperator input);

// What the binder learns about a variable. Value: computed, of a type known only at run time.
enum class VariableKind : uint8_t { Node, Edge, EdgeList, Path, Value };
struct VariableInfo {
    std::string name;
    VariableKind kind = VariableKind::Value;
    bool operator==(const VariableInfo&) const = default;
};

struct LogicalPlan {
    LogicalOperator root;
    std::vector<VariableInfo> variables;  // indexed by VariableId; empty before binding
    bool operator==(const LogicalPlan&) const = default;
};

// One operator per line, inputs indented by two spaces below their operator:
//   Return [n.name AS n.name]
//     Filter (n.age > 30)
//       NodeScan n:Person
std::string render(const LogicalOperator& root, bool with_ids = false);
// The operator's own line, without inputs.
std::string render_line(const LogicalOperator& op, bool with_ids = false);
std::string_view operator_name(OperatorKind kind);

}  // namespace korvane::plan
