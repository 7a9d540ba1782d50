// A walker over the direct children of a syntax-tree expression, so that a pass over the
// tree lists the node kinds once, here.
#pragma once

#include "gql/syntax_tree.h"

namespace korvane::gql {

// Calls `visit` on each direct child expression (subquery clauses excluded).
template <typename Visit>
void for_each_child(const Expression& e, Visit&& visit) {
    // A null child pointer is skipped, so `visit` only ever receives an expression that is
    // present; optional parts of a node can therefore stay null.
    auto one = [&](const ExpressionPtr& child) {
        if (child) visit(*child);
    };
    // Dispatches on the node's alternative. Each `if constexpr` branch compiles only for its own
    // type, and an alternative with no branch here is a leaf that yields no calls.
    std::visit(
        [&](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, PropertyAccess>) one(node.base);
            if constexpr (std::is_same_v<T, BinaryExpression>) {
                one(node.left);
                one(node.right);
            }
            if constexpr (std::is_same_v<T, UnaryExpression>) one(node.operand);
            if constexpr (std::is_same_v<T, FunctionCall>) {
                // Arguments, list items and map values are held by value rather than by pointer,
                // so they are visited directly without going through the null check.
                for (const auto& arg : node.args) visit(arg);
            }
            if constexpr (std::is_same_v<T, ListExpression>) {
                for (const auto& item : node.items) visit(item);
            }
            if constexpr (std::is_same_v<T, MapExpression>) {
                // Only the second member of each entry, the value, is visited.
                for (const auto& entry : node.entries) visit(entry.second);
            }
            if constexpr (std::is_same_v<T, IndexExpression>) {
                one(node.base);
                one(node.index);
            }
            if constexpr (std::is_same_v<T, SliceExpression>) {
                one(node.base);
                one(node.from);
                one(node.to);
            }
            if constexpr (std::is_same_v<T, LabelTest>) one(node.operand);
            // Children are visited in source order: the subject, then each WHEN and THEN pair in
            // turn, then the ELSE branch.
            if constexpr (std::is_same_v<T, CaseExpression>) {
                one(node.subject);
                for (const auto& alternative : node.alternatives) {
                    one(alternative.when);
                    one(alternative.then);
                }
                one(node.otherwise);
            }
            if constexpr (std::is_same_v<T, ListComprehension>) {
                one(node.list);
                one(node.where);
                one(node.projection);
            }
            if constexpr (std::is_same_v<T, Quantifier>) {
                one(node.list);
                one(node.where);
            }
            // Visited in order: the initial value, the list, then the folding expression.
            if constexpr (std::is_same_v<T, Reduce>) {
                one(node.init);
                one(node.list);
                one(node.expression);
            }
            if constexpr (std::is_same_v<T, MapProjection>) {
                // The base comes first, then the value of each projected item.
                one(node.base);
                for (const auto& item : node.items) one(item.value);
            }
        },
        e.node);
}

}  // namespace korvane::gql
