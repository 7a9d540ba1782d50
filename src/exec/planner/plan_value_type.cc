// The Planner's static value types: what a list or map expression holds, so that a member read
// back from it (`friends[0]`, `m.key`, `m.key[0]`) is known to be a node or an edge, whose
// values are bare identifiers at run time.
#include "exec/planner/planner.h"

namespace korvane::exec {

using namespace plan;

namespace {

// The type of the member `name` of a struct or map type; Any when unknown.
LogicalType member_type(const LogicalType& type, const std::string& name) {
    if (type.kind() == LogicalType::Kind::Struct) {
        for (size_t i = 0; i < type.field_names().size(); ++i) {
            if (type.field_names()[i] == name) return type.children()[i];
        }
    }
    if (type.kind() == LogicalType::Kind::Map && type.children().size() == 2) {
        return type.children()[1];
    }
    return LogicalType::Kind::Any;
}

LogicalType element_type(const LogicalType& type) {
    if (type.kind() == LogicalType::Kind::List && !type.children().empty()) {
        return type.children()[0];
    }
    return LogicalType::Kind::Any;
}

// The type of `left + right` when it joins lists (or a list and one more element) of the
// same element type; Any otherwise.
LogicalType concatenated_type(const LogicalType& left, const LogicalType& right) {
    const bool left_list = left.kind() == LogicalType::Kind::List;
    const bool right_list = right.kind() == LogicalType::Kind::List;
    if (left_list && right_list && left == right) return left;
    if (left_list && element_type(left) == right) return left;
    if (right_list && element_type(right) == left) return right;
    return LogicalType::Kind::Any;
}

}  // namespace

LogicalType Planner::value_type(const LogicalExpression& e, const PlannedColumns& columns) const {
    switch (e.kind) {
        case ExpressionKind::Variable: return projected_type(e, columns);
        case ExpressionKind::Property: {
            LogicalExpression base;
            base.kind = ExpressionKind::Variable;
            base.variable = e.variable;
            return member_type(projected_type(base, columns), e.property.text);
        }
        case ExpressionKind::Index: {
            if (e.children.size() != 2) return LogicalType::Kind::Any;
            const LogicalType base = value_type(e.children[0], columns);
            const LogicalExpression& index = e.children[1];
            if (index.kind == ExpressionKind::Literal && index.literal.is_string()) {
                return member_type(base, std::string(index.literal.text_unchecked()));
            }
            return element_type(base);
        }
        case ExpressionKind::Map: {
            std::vector<LogicalType::Field> fields;
            for (size_t i = 0; i < e.keys.size() && i < e.children.size(); ++i) {
                fields.emplace_back(e.keys[i], value_type(e.children[i], columns));
            }
            return LogicalType::structure(std::move(fields));
        }
        case ExpressionKind::List: {
            // A list has an element type only when every item has the same one.
            if (e.children.empty()) return LogicalType::list(LogicalType::Kind::Any);
            LogicalType element = value_type(e.children[0], columns);
            for (size_t i = 1; i < e.children.size(); ++i) {
                if (!(value_type(e.children[i], columns) == element)) {
                    element = LogicalType::Kind::Any;
                    break;
                }
            }
            return LogicalType::list(std::move(element));
        }
        case ExpressionKind::Binary:
            if (e.binary_op != BinaryOp::Add || e.children.size() != 2) return LogicalType::Kind::Any;
            return concatenated_type(value_type(e.children[0], columns),
                                     value_type(e.children[1], columns));
        case ExpressionKind::Slice: {
            if (e.children.empty()) return LogicalType::Kind::Any;
            LogicalType base = value_type(e.children[0], columns);
            return base.kind() == LogicalType::Kind::List ? base : LogicalType::Kind::Any;
        }
        default: return LogicalType::Kind::Any;
    }
}

}  // namespace korvane::exec
