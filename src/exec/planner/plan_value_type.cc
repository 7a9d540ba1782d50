// The Planner's static value types: what a list or map expression holds (a walk's edges,
// nodes(p), collected nodes, literals of entities), so that a member read back from it
// (`friends[0]`, `m.key`, `m.key[0]`, UNWIND's variable) is planned as the node or edge it is.
#include <algorithm>
#include <cctype>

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

// nodes(p) lists nodes, relationships(p) edges.
LogicalType path_function_type(const LogicalExpression& e) {
    if (e.function != FunctionKind::Scalar) return LogicalType::Kind::Any;
    auto named = [&](std::string_view name) {
        auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
        return std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(), same);
    };
    if (named("nodes")) return LogicalType::list(LogicalType::Kind::Node);
    if (named("relationships")) return LogicalType::list(LogicalType::Kind::Edge);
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
        case ExpressionKind::Function: return path_function_type(e);
        default: return LogicalType::Kind::Any;
    }
}

}  // namespace korvane::exec
