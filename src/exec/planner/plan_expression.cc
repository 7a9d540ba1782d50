// The Planner's expression part: logical expressions to PhysicalExpr, variables to columns.
#include <algorithm>

#include "exec/expression_evaluator.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

using namespace plan;

// Keeps the order of the columns, so position i here is column i.
std::vector<LogicalType> types_of(const PlannedColumns& columns) {
    std::vector<LogicalType> types;
    types.reserve(columns.size());
    for (const auto& c : columns) types.push_back(c.type);
    return types;
}

// A linear search that returns the first column bound to the variable.
std::optional<size_t> position_of(const PlannedColumns& columns, VariableId id) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].id == id) return i;
    }
    return std::nullopt;
}

EntityKind entity_of(const LogicalType& type) {
    if (type.kind() == LogicalType::Kind::Node) return EntityKind::Node;
    if (type.kind() == LogicalType::Kind::Edge) return EntityKind::Edge;
    return EntityKind::None;
}

// Wraps the message as a Semantic query error, leaving its other fields empty.
std::unexpected<Error> semantic_error(std::string message) {
    return fail(Error::query(QueryError{QueryErrorKind::Semantic, std::move(message), {}, {}, {}}));
}

// The index into ids, which is also the variable's position in the outer row and in types.
std::optional<size_t> OuterScope::slot_of(VariableId id) const {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<size_t>(it - ids.begin());
}

// Looks in the current row first and then in the enclosing scope, so a variable bound in both
// reads the row's column. An outer hit reads through the shared outer row pointer, not a row
// column. Anything else is an internal error.
Result<PhysicalExpr> Planner::compile_variable(const VariableRef& ref, const PlannedColumns& columns) {
    if (auto position = position_of(columns, ref.id)) {
        return PhysicalExpr::make_column(*position, entity_of(columns[*position].type));
    }
    if (outer_) {
        if (auto slot = outer_->slot_of(ref.id)) {
            PhysicalExpr e;
            e.kind = ExprKind::OuterColumn;
            e.column = *slot;
            e.entity = entity_of(outer_->types[*slot]);
            e.outer_row = outer_->row;
            return e;
        }
    }
    return fail(Error::internal("Variable '" + ref.name + "' not found in input"));
}

// Every nested expression is compiled through here, so each PhysicalExpr carries its own source
// span.
Result<PhysicalExpr> Planner::compile(const LogicalExpression& e, const PlannedColumns& columns) {
    auto compiled = compile_node(e, columns);
    if (compiled) compiled->span = e.span;
    return compiled;
}

Result<PhysicalExpr> Planner::compile_node(const LogicalExpression& e,
                                           const PlannedColumns& columns) {
    PhysicalExpr out;
    switch (e.kind) {
        case ExpressionKind::Literal: return PhysicalExpr::make_constant(e.literal);
        case ExpressionKind::Variable: return compile_variable(e.variable, columns);
        // Parameters must be substituted before physical planning, so reaching this case is an
        // internal error.
        case ExpressionKind::Parameter:
            return fail(Error::internal("Missing parameter: $" + e.name));
        case ExpressionKind::Property: {
            auto base = compile_variable(e.variable, columns);
            if (!base) return base;
            if (base->entity == EntityKind::None) {
                // A value that is not an entity (a map from UNWIND or WITH): v.k is v['k'].
                out.kind = ExprKind::Index;
                out.children.push_back(std::move(*base));
                out.children.push_back(PhysicalExpr::make_constant(Value(e.property.text)));
                return out;
            }
            out.kind = ExprKind::Property;
            // Uses the key id the logical expression already holds; without one, the key is looked
            // up by name in the store's dictionary now.
            out.key = e.property.key_id ? e.property.key_id
                                        : context_.store.find_property_key(e.property.text);
            out.key_name = e.property.text;
            out.children.push_back(std::move(*base));
            return out;
        }
        case ExpressionKind::Binary:
            out.kind = ExprKind::Binary;
            // The logical operators are listed in the same order as the physical ones.
            out.binary = static_cast<BinaryKind>(e.binary_op);
            break;
        case ExpressionKind::Unary:
            out.kind = ExprKind::Unary;
            out.unary = static_cast<UnaryKind>(e.unary_op);
            break;
        case ExpressionKind::Function:
            out.kind = ExprKind::Function;
            out.function = is_aggregate(e.function) ? FunctionKind::Unknown : e.function;
            if (e.function == FunctionKind::StartNode || e.function == FunctionKind::EndNode) {
                out.entity = EntityKind::Node;  // an identifier that entity functions read
            }
            // A scalar function is looked up by name once, at plan time. An unknown name is an
            // internal error.
            if (e.function == FunctionKind::Scalar) {
                const FunctionInfo* info = find_function(e.name);
                if (!info) return fail(Error::internal("Unknown function '" + e.name + "'"));
                out.scalar = info->evaluate;
            }
            // A label given as a string literal is resolved to a dictionary id here.
            // label_resolved is set even when find_label finds nothing.
            if (e.function == FunctionKind::HasLabel && e.children.size() == 2 &&
                e.children[1].kind == ExpressionKind::Literal && e.children[1].literal.is_string()) {
                out.label_resolved = true;
                out.label = context_.store.find_label(e.children[1].literal.text_unchecked());
            }
            break;
        case ExpressionKind::List: out.kind = ExprKind::List; break;
        case ExpressionKind::Map:
            out.kind = ExprKind::Map;
            out.keys = e.keys;
            break;
        case ExpressionKind::Index: out.kind = ExprKind::Index; break;
        case ExpressionKind::Slice:
            out.kind = ExprKind::Slice;
            out.flags = e.flags;
            break;
        case ExpressionKind::Case:
            out.kind = ExprKind::Case;
            out.flags = e.flags;
            break;
        case ExpressionKind::Comprehension: return compile_comprehension(e, columns);
        case ExpressionKind::Exists: return compile_exists(e, columns);
    }
    // Only the kinds that leave the switch by break reach here. The cases that return have already
    // compiled their own children.
    for (const auto& child : e.children) {
        auto compiled = compile(child, columns);
        if (!compiled) return compiled;
        out.children.push_back(std::move(*compiled));
    }
    // A member of a list or map whose static type is known is an entity when its items are.
    if (out.kind == ExprKind::Index) return entity_index(std::move(out), e, columns);
    return out;
}

// list[i] of a list of entities is an entity; entity['key'] (and entity.key after an index,
// as in nodes[0].name) reads the property.
PhysicalExpr Planner::entity_index(PhysicalExpr index, const LogicalExpression& e,
                                   const PlannedColumns& columns) const {
    // When the base is an entity and the key is a constant string, the index becomes a property
    // read with the key resolved now. For example, nodes[0]['name'] reads name from nodes[0].
    // Otherwise the entity kind comes from projected_type.
    const PhysicalExpr& base = index.children[0];
    const PhysicalExpr& key = index.children[1];
    if (base.entity != EntityKind::None && key.kind == ExprKind::Constant &&
        key.constant.is_string()) {
        PhysicalExpr property;
        property.kind = ExprKind::Property;
        property.key_name = key.constant.text_unchecked();
        property.key = context_.store.find_property_key(property.key_name);
        property.children.push_back(std::move(index.children[0]));
        return property;
    }
    index.entity = entity_of(projected_type(e, columns));
    return index;
}

// The kind is chosen by matching e.name against the table. children[0], the list, is compiled
// against the row. The element becomes the column just after the row's; for reduce, the
// accumulator (children[3]'s variable) comes one after that. With four row columns, for example,
// the element is column 4 and the accumulator column 5.
Result<PhysicalExpr> Planner::compile_comprehension(const LogicalExpression& e,
                                                   const PlannedColumns& columns) {
    PhysicalExpr out;
    out.kind = ExprKind::Comprehension;
    static constexpr std::pair<std::string_view, ComprehensionKind> kKinds[] = {
        {"list", ComprehensionKind::List}, {"all", ComprehensionKind::All},
        {"any", ComprehensionKind::Any},   {"none", ComprehensionKind::None},
        {"single", ComprehensionKind::Single}, {kReduce, ComprehensionKind::Reduce}};
    for (auto [name, kind] : kKinds) {
        if (e.name == name) out.comprehension = kind;
    }
    auto list = compile(e.children[0], columns);
    if (!list) return list;
    out.children.push_back(std::move(*list));
    // The element is one more column after the row's.
    PlannedColumns inner = columns;
    inner.push_back({e.variable.id, list_element_type(e.children[0], columns), true});
    out.column = columns.size();
    if (out.comprehension == ComprehensionKind::Reduce) {
        inner.push_back({e.children[3].variable.id, LogicalType::Kind::Any, true});
    }
    // Only children 1 and 2 are compiled, and they see the element column (and the accumulator for
    // reduce).
    for (size_t c = 1; c < e.children.size() && c < 3; ++c) {
        auto part = compile(e.children[c], inner);
        if (!part) return part;
        out.children.push_back(std::move(*part));
    }
    return out;
}

// Each correlated variable gets an outer slot whose type is taken from the current row, and an
// argument expression compiled against that row. The subquery is planned with this scope as
// outer_, so its references to those variables compile to outer columns.
Result<PhysicalExpr> Planner::compile_exists(const LogicalExpression& e, const PlannedColumns& columns) {
    OuterScope scope{std::make_shared<std::vector<Value>>(), {}, {}};
    std::vector<PhysicalExpr> arguments;
    for (const auto& ref : e.correlated) {
        auto argument = compile_variable(ref, columns);
        if (!argument) return argument;
        scope.ids.push_back(ref.id);
        scope.types.push_back(variable_type(ref.id, columns));
        arguments.push_back(std::move(*argument));
    }
    // One slot per correlated variable, in the same order as ids, so slot_of indexes the row
    // directly.
    scope.row->resize(scope.ids.size());
    const OuterScope* saved = outer_;
    const bool saved_repeats = repeats_harmless_;
    outer_ = &scope;
    // Whether a row exists does not depend on repeats; the items of a list do.
    repeats_harmless_ = e.name != kListComprehension;
    auto subquery = plan(*e.subquery);
    // Restored before the error check, so a failed subquery never leaves outer_ pointing at the
    // local scope, which ends when this method returns.
    outer_ = saved;
    repeats_harmless_ = saved_repeats;
    if (!subquery) return fail(subquery.error());
    PhysicalExpr out;
    out.kind = ExprKind::Exists;
    // The shared row and the argument expressions go to the probe together. The last flag is true
    // only for the list comprehension form.
    out.exists = std::make_shared<ExistsProbe>(std::move(subquery->op), scope.row,
                                                     std::move(arguments),
                                                     e.name == kListComprehension);
    return out;
}

// The first child type of a known list type. Any when the list's type gives none.
LogicalType Planner::list_element_type(const LogicalExpression& list,
                                       const PlannedColumns& columns) const {
    LogicalType type = value_type(list, columns);
    if (type.kind() == LogicalType::Kind::List && !type.children().empty()) {
        return type.children().front();
    }
    return LogicalType::Kind::Any;
}

LogicalType Planner::projected_type(const LogicalExpression& e, const PlannedColumns& columns) const {
    // A list or map keeps what it holds, for members read back later (never an entity itself).
    if (e.kind == ExpressionKind::List || e.kind == ExpressionKind::Map ||
        e.kind == ExpressionKind::Slice) {
        return value_type(e, columns);
    }
    // A binary or function result keeps its type only when it is a list. Every other result is
    // reported as Any.
    if (e.kind == ExpressionKind::Binary || e.kind == ExpressionKind::Function) {
        LogicalType type = value_type(e, columns);
        if (type.kind() == LogicalType::Kind::List) return type;
        return LogicalType::Kind::Any;
    }
    // A member of a list or map of entities is an entity; other members are values.
    if (e.kind == ExpressionKind::Index) {
        LogicalType member = value_type(e, columns);
        if (entity_of(member) != EntityKind::None) return member;
        return LogicalType::Kind::Any;
    }
    // Any other expression kind gives Any. A variable takes its column's or outer slot's type.
    if (e.kind != ExpressionKind::Variable) return LogicalType::Kind::Any;
    return variable_type(e.variable.id, columns);
}

// Uses the same lookup order as compile_variable, row first and then the outer scope, and gives
// Any when neither binds the id.
LogicalType Planner::variable_type(plan::VariableId id, const PlannedColumns& columns) const {
    if (auto position = position_of(columns, id)) return columns[*position].type;
    if (outer_) {
        if (auto slot = outer_->slot_of(id)) return outer_->types[*slot];
    }
    return LogicalType::Kind::Any;
}

}  // namespace korvane::exec
