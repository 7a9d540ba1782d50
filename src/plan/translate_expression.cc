// The GqlTranslator's expression part: syntax-tree expressions to logical expressions.
#include "plan/translator.h"

namespace korvane::plan {

namespace {

BinaryOp binary_op_of(gql::BinaryOperator op) {
    // The syntax tree's operators are a prefix of the logical ones, in the same order.
    return static_cast<BinaryOp>(op);
}

}  // namespace

Result<LogicalExpression> GqlTranslator::translate_expression(const gql::Expression& expression) {
    using E = LogicalExpression;
    const auto& node = expression.node;
    if (auto* literal = std::get_if<gql::Literal>(&node)) return E::make_literal(literal->value);
    if (auto* variable = std::get_if<gql::Variable>(&node)) return E::make_variable(variable->name);
    if (auto* parameter = std::get_if<gql::Parameter>(&node)) {
        return E::make_parameter(parameter->name);
    }
    if (auto* access = std::get_if<gql::PropertyAccess>(&node)) {
        return E::make_property(access->variable, access->property);
    }
    if (auto* binary = std::get_if<gql::BinaryExpression>(&node)) {
        auto left = translate_expression(*binary->left);
        if (!left) return left;
        auto right = translate_expression(*binary->right);
        if (!right) return right;
        return E::make_binary(std::move(*left), binary_op_of(binary->op), std::move(*right));
    }
    if (auto* unary = std::get_if<gql::UnaryExpression>(&node)) {
        auto operand = translate_expression(*unary->operand);
        if (!operand) return operand;
        auto op = unary->op == gql::UnaryOperator::Not ? UnaryOp::Not : UnaryOp::Neg;
        return E::make_unary(op, std::move(*operand));
    }
    if (auto* call = std::get_if<gql::FunctionCall>(&node)) {
        std::vector<E> args;
        args.reserve(call->args.size());
        for (const auto& arg : call->args) {
            auto translated = translate_expression(arg);
            if (!translated) return translated;
            args.push_back(std::move(*translated));
        }
        return E::make_function(call->name, std::move(args));
    }
    if (auto* list = std::get_if<gql::ListExpression>(&node)) {
        std::vector<E> items;
        items.reserve(list->items.size());
        for (const auto& item : list->items) {
            auto translated = translate_expression(item);
            if (!translated) return translated;
            items.push_back(std::move(*translated));
        }
        return E::make_list(std::move(items));
    }
    const auto& exists = std::get<gql::ExistsSubquery>(node);
    auto subquery = translate_subquery_to_operator(*exists.query);
    if (!subquery) return fail(subquery.error());
    return E::make_exists(std::move(*subquery));
}

Result<LogicalOperator> GqlTranslator::translate_subquery_to_operator(
    const gql::QueryStatement& query) {
    LogicalOperator plan{EmptyOp{}, {}};
    Scope scope;
    for (const auto& clause : query.match_clauses) {
        auto next = add_match_clause(std::move(plan), clause, scope);
        if (!next) return next;
        plan = std::move(*next);
    }
    if (!query.where) return plan;
    auto predicate = translate_expression(*query.where);
    if (!predicate) return fail(predicate.error());
    return make_unary_operator(FilterOp{std::move(*predicate)}, std::move(plan));
}

}  // namespace korvane::plan
