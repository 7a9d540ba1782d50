// The Planner's bridge from values to entity columns: a variable that holds node or edge
// references (from UNWIND, a list, coalesce, CASE) becomes a column of identifiers before an
// operator walks from it or changes it.
#include "exec/planner/planner.h"
#include "exec/project_operator.h"

namespace korvane::exec {

namespace {

// Checks only args[0]. A null, or a value of the wanted kind, passes through unchanged; any other
// value fails with a type mismatch that names the expected and the actual kind.
template <Value::Kind wanted>
Result<Value> require_entity(std::span<const Value> args) {
    const Value& v = args[0];
    if (v.is_null() || v.kind() == wanted) return v;
    return fail(Error::type_mismatch(wanted == Value::Kind::Node ? "a node" : "an edge",
                                     std::string(kind_name(v.kind()))));
}

}  // namespace

// Leaves the input as it is when the column already has the kind, and fails when it has the other
// entity kind. Otherwise it adds a projection that copies every column, passing only `column`
// through require_entity. For example, with three columns and column 1 it projects col0,
// require_entity(col1), col2.
Result<Planned> Planner::entity_column(Planned input, size_t column, EntityKind kind,
                                       SourceSpan span) {
    if (entity_of(input.columns[column].type) == kind) return input;
    if (entity_of(input.columns[column].type) != EntityKind::None) {
        return semantic_error(std::string("Type mismatch: expected ") +
                              (kind == EntityKind::Node ? "a node" : "an edge"));
    }
    std::vector<PhysicalExpr> projections;
    for (size_t c = 0; c < input.columns.size(); ++c) {
        PhysicalExpr copy = PhysicalExpr::make_column(c, entity_of(input.columns[c].type));
        if (c != column) {
            projections.push_back(std::move(copy));
            continue;
        }
        PhysicalExpr checked;
        checked.kind = ExprKind::Function;
        checked.function = plan::FunctionKind::Scalar;
        checked.scalar = kind == EntityKind::Node ? require_entity<Value::Kind::Node>
                                                  : require_entity<Value::Kind::Edge>;
        checked.children.push_back(std::move(copy));
        // With the span, a run-time type mismatch points at the source text.
        checked.span = span;
        projections.push_back(std::move(checked));
    }
    // Retyped before types_of is called, so the projection reports the column as an entity.
    input.columns[column].type = kind == EntityKind::Node ? LogicalType::Kind::Node
                                                          : LogicalType::Kind::Edge;
    input.op = std::make_unique<ProjectOperator>(context_, std::move(input.op),
                                                 std::move(projections), types_of(input.columns));
    return input;
}

}  // namespace korvane::exec
