// One walker over the expressions an operator holds, so that passes over a plan's expressions
// (parameter substitution, checks, rewrites) list the operators' payloads once, here.
#pragma once

#include <type_traits>

#include "plan/logical_operator.h"

namespace korvane::plan {

// Calls `visit` on each expression of `op`'s own payload (not of its inputs), in the order
// the payload lists them. Works on const and non-const operators alike.
template <typename Op, typename Visit>
    requires std::is_same_v<std::remove_const_t<Op>, LogicalOperator>
void for_each_expression(Op& op, Visit&& visit) {
    auto assignments = [&](auto& properties) {
        for (auto& property : properties) visit(property.second);
    };
    auto set_items = [&](auto& items) {
        for (auto& item : items) {
            if (item.value) visit(*item.value);
        }
    };
    std::visit(
        [&](auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, FilterOp>) visit(payload.predicate);
            if constexpr (std::is_same_v<T, ProjectOp>) {
                for (auto& p : payload.projections) visit(p.expression);
            }
            if constexpr (std::is_same_v<T, AggregateOp>) {
                for (auto& key : payload.group_by) visit(key.expression);
                for (auto& agg : payload.aggregates) {
                    if (agg.argument) visit(*agg.argument);
                }
            }
            if constexpr (std::is_same_v<T, SortOp>) {
                for (auto& key : payload.keys) visit(key.expression);
            }
            if constexpr (std::is_same_v<T, SkipOp> || std::is_same_v<T, LimitOp>) {
                visit(payload.count);
            }
            if constexpr (std::is_same_v<T, ReturnOp>) {
                for (auto& item : payload.items) visit(item.expression);
            }
            if constexpr (std::is_same_v<T, CreateOp>) {
                for (auto& node : payload.nodes) assignments(node.properties);
                for (auto& edge : payload.edges) assignments(edge.properties);
            }
            if constexpr (std::is_same_v<T, UnwindOp>) visit(payload.list);
            if constexpr (std::is_same_v<T, SetOp>) set_items(payload.items);
            if constexpr (std::is_same_v<T, DeleteOp>) {
                for (auto& target : payload.targets) visit(target);
            }
            if constexpr (std::is_same_v<T, MergeOp>) {
                for (auto& node : payload.nodes) assignments(node.properties);
                for (auto& edge : payload.edges) assignments(edge.properties);
                set_items(payload.on_create);
                set_items(payload.on_match);
            }
            if constexpr (std::is_same_v<T, ForeachOp>) visit(payload.list);
        },
        op.payload);
}

}  // namespace korvane::plan
