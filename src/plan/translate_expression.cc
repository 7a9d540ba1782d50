// The GqlTranslator's expression part: syntax-tree expressions to logical expressions.
#include "plan/translator.h"

namespace korvane::plan {

namespace {

using E = LogicalExpression;

// The right operand of the last comparison in `chain` (a comparison, or an AND of them).
const E* last_compared(const E& chain) {
    // Chains are built as (earlier AND latest comparison), so for an AND the latest comparison is
    // the right child. For a<b<c it returns c, and for a<b it returns b; anything that is not a
    // two-operand binary gives nullptr.
    const E* e = &chain;
    if (e->kind == ExpressionKind::Binary && e->binary_op == BinaryOp::And) e = &e->children[1];
    if (e->kind != ExpressionKind::Binary || e->children.size() != 2) return nullptr;
    return &e->children[1];
}

// The construct's name in "... is not supported" errors.
std::string_view unsupported_name(const gql::Expression& e) {
    // Only a map projection gets its own name; every other node reads "This expression".
    return std::visit(
        [](const auto& node) -> std::string_view {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, gql::MapProjection>) return "A map projection";
            return "This expression";
        },
        e.node);
}

}  // namespace

// Delegates to translate_expression_node; only a result with an empty span gets a position here.
Result<LogicalExpression> GqlTranslator::translate_expression(const gql::Expression& expression) {
    auto translated = translate_expression_node(expression);
    // An expression translated to one of its parts (`+x`) keeps the part's position.
    if (translated && translated->span.end == translated->span.start) {
        const bool property = std::holds_alternative<gql::PropertyAccess>(expression.node);
        // A property access takes written_span, which can cover the key as well as the recorded
        // span.
        translated->span = property ? written_span(expression) : expression.span;
    }
    return translated;
}

// Changes nothing unless the node is a property access on a plain variable.
SourceSpan GqlTranslator::written_span(const gql::Expression& expression) const {
    SourceSpan span = expression.span;
    const auto* access = std::get_if<gql::PropertyAccess>(&expression.node);
    if (!access || !std::holds_alternative<gql::Variable>(access->base->node)) return span;
    // `.key` written plainly after the dot: the span runs from the variable to the key's end.
    const std::string& key = access->property;
    const SourceSpan& base = access->base->span;
    // The span is extended only when the key's text appears right after span.end on the base's
    // line. The bounds check stops substr from reading past the source. For example, if the next
    // three characters after span.end read age for key age, the end moves three characters
    // forward.
    if (span.end + key.size() > source_.size() || source_.substr(span.end, key.size()) != key ||
        base.line != span.line) {
        return span;
    }
    return {base.start, span.end + key.size(), base.line, base.column};
}

Result<LogicalExpression> GqlTranslator::translate_expression_node(
    const gql::Expression& expression) {
    const auto& node = expression.node;
    // Literals, variables and parameters map straight across, with no checks.
    if (auto* literal = std::get_if<gql::Literal>(&node)) return E::make_literal(literal->value);
    if (auto* variable = std::get_if<gql::Variable>(&node)) return E::make_variable(variable->name);
    if (auto* parameter = std::get_if<gql::Parameter>(&node)) {
        return E::make_parameter(parameter->name);
    }
    if (auto* access = std::get_if<gql::PropertyAccess>(&node)) {
        // A property on a plain variable becomes a Property expression; any other base goes
        // through the Index rewrite below.
        if (auto* base = std::get_if<gql::Variable>(&access->base->node)) {
            return E::make_property(base->name, access->property);
        }
        // expr.key reads like expr['key'].
        auto base = translate_expression(*access->base);
        if (!base) return base;
        E e;
        e.kind = ExpressionKind::Index;
        e.children.push_back(std::move(*base));
        e.children.push_back(E::make_literal(Value(access->property)));
        return e;
    }
    if (auto* map = std::get_if<gql::MapExpression>(&node)) {
        // keys[i] names children[i], and the two lists stay parallel in written order.
        E e;
        e.kind = ExpressionKind::Map;
        for (const auto& [key, item] : map->entries) {
            auto translated = translate_expression(item);
            if (!translated) return translated;
            e.keys.push_back(key);
            e.children.push_back(std::move(*translated));
        }
        return e;
    }
    if (auto* index = std::get_if<gql::IndexExpression>(&node)) {
        // The children are always [base, index].
        E e;
        e.kind = ExpressionKind::Index;
        for (const auto* part : {index->base.get(), index->index.get()}) {
            auto translated = translate_expression(*part);
            if (!translated) return translated;
            e.children.push_back(std::move(*translated));
        }
        return e;
    }
    if (auto* slice = std::get_if<gql::SliceExpression>(&node)) {
        E e;
        e.kind = ExpressionKind::Slice;
        // There are always three children: base, from and to, with a missing bound stored as a
        // null literal. The flags record which bounds were written, so an omitted bound can be
        // told apart from a written null.
        e.flags = (slice->from ? kSliceHasFrom : 0) | (slice->to ? kSliceHasTo : 0);
        for (const auto* part : {slice->base.get(), slice->from.get(), slice->to.get()}) {
            if (!part) {
                e.children.push_back(E::make_literal(Value()));
                continue;
            }
            auto translated = translate_expression(*part);
            if (!translated) return translated;
            e.children.push_back(std::move(*translated));
        }
        return e;
    }
    if (auto* comprehension = std::get_if<gql::ListComprehension>(&node)) {
        return translate_comprehension(std::string(kListComprehension), comprehension->variable,
                                       *comprehension->list, comprehension->where.get(),
                                       comprehension->projection.get());
    }
    if (auto* quantifier = std::get_if<gql::Quantifier>(&node)) {
        // The name is indexed by the quantifier kind, so this order must match the enumeration's
        // order.
        static constexpr std::string_view kNames[] = {"all", "any", "none", "single"};
        return translate_comprehension(std::string(kNames[static_cast<size_t>(quantifier->kind)]),
                                       quantifier->variable, *quantifier->list,
                                       quantifier->where.get(), nullptr);
    }
    if (auto* reduce = std::get_if<gql::Reduce>(&node)) return translate_reduce(*reduce);
    if (auto* projection = std::get_if<gql::MapProjection>(&node)) {
        return translate_map_projection(*projection, expression.span);
    }
    if (auto* choice = std::get_if<gql::CaseExpression>(&node)) {
        // The children are flattened to [subject?] when1 then1 … [else?], and the flags tell which
        // optional ends are present. For example, CASE x WHEN 1 THEN 'a' ELSE 'b' END gives [x, 1,
        // 'a', 'b'] with both flags set.
        E e;
        e.kind = ExpressionKind::Case;
        e.flags = (choice->subject ? kCaseHasSubject : 0) | (choice->otherwise ? kCaseHasElse : 0);
        std::vector<const gql::Expression*> parts;
        if (choice->subject) parts.push_back(choice->subject.get());
        for (const auto& alternative : choice->alternatives) {
            parts.push_back(alternative.when.get());
            parts.push_back(alternative.then.get());
        }
        if (choice->otherwise) parts.push_back(choice->otherwise.get());
        for (const auto* part : parts) {
            auto translated = translate_expression(*part);
            if (!translated) return translated;
            e.children.push_back(std::move(*translated));
        }
        return e;
    }
    if (auto* binary = std::get_if<gql::BinaryExpression>(&node)) {
        // A binary node without a left operand is a chain link; one found at the top level is an
        // error.
        if (!binary->left) {
            return semantic_error("A comparison chain lost its left operand", expression.span);
        }
        auto left = translate_expression(*binary->left);
        if (!left) return left;
        // The cast relies on the syntax and logical operator enumerations sharing their values.
        auto op = static_cast<BinaryOp>(binary->op);
        const auto* link = std::get_if<gql::BinaryExpression>(&binary->right->node);
        // For a<b<c, the left side is a<b and shared is b, which is copied. The result is (a<b)
        // AND (b<c), so b is evaluated in both comparisons.
        if (link && !link->left) {
            // a < b < c: the link compares b, the previous comparison's right operand.
            const E* shared = last_compared(*left);
            if (!shared) return semantic_error("Invalid comparison chain", expression.span);
            auto compared = translate_expression(*link->right);
            if (!compared) return compared;
            E second = E::make_binary(*shared, static_cast<BinaryOp>(link->op), std::move(*compared));
            return E::make_binary(std::move(*left), BinaryOp::And, std::move(second));
        }
        auto right = translate_expression(*binary->right);
        if (!right) return right;
        return E::make_binary(std::move(*left), op, std::move(*right));
    }
    if (auto* unary = std::get_if<gql::UnaryExpression>(&node)) {
        auto operand = translate_expression(*unary->operand);
        if (!operand) return operand;
        // Unary plus returns its operand unchanged.
        if (unary->op == gql::UnaryOperator::Plus) return operand;
        return E::make_unary(static_cast<UnaryOp>(unary->op), std::move(*operand));
    }
    if (auto* call = std::get_if<gql::FunctionCall>(&node)) {
        // Calls are checked in this order: the name must be known; the argument count must lie in
        // [min_args, max_args], where kAnyCount means no upper bound; only count may take *; and
        // DISTINCT needs an aggregate.
        const FunctionInfo* info = find_function(call->name);
        if (!info) {
            return semantic_error("Unknown function '" + call->name + "'", expression.span);
        }
        const size_t count = call->args.size();
        if (count < info->min_args || (info->max_args != kAnyCount && count > info->max_args)) {
            return semantic_error("Wrong number of arguments for function '" + call->name + "'",
                                  expression.span);
        }
        if (call->star && info->kind != FunctionKind::Count) {
            return semantic_error("Only count may take *", expression.span);
        }
        if (call->distinct && !is_aggregate(info->kind)) {
            return semantic_error("DISTINCT is only allowed in aggregate functions",
                                  expression.span);
        }
        if (info->kind == FunctionKind::Exists && is_pattern_predicate(call->args[0])) {
            return translate_expression(call->args[0]);  // exists((a)-->()): the pattern's test
        }
        std::vector<E> args;
        args.reserve(call->args.size());
        for (const auto& arg : call->args) {
            auto translated = translate_expression(arg);
            if (!translated) return translated;
            args.push_back(std::move(*translated));
        }
        // The call is built by its name, and the DISTINCT flag is carried on the result.
        E e = E::make_function(call->name, std::move(args));
        e.distinct = call->distinct;
        return e;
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
    if (auto* test = std::get_if<gql::LabelTest>(&node)) {
        auto operand = translate_expression(*test->operand);
        if (!operand) return operand;
        std::vector<E> parts;
        // n:A:B becomes haslabel(n,'A') AND haslabel(n,'B'), with the operand copied once per
        // label. The literal label lets the physical planner resolve it to a label id.
        for (const auto& label : test->labels) {
            std::vector<E> args{*operand, E::make_literal(Value(label))};
            parts.push_back(E::make_function("haslabel", std::move(args)));
        }
        return make_conjunction(std::move(parts));
    }
    if (auto* exists = std::get_if<gql::ExistsSubquery>(&node)) {
        return translate_subquery_expression(*exists, expression.span);
    }
    // Reached for any node kind not handled above.
    return semantic_error(std::string(unsupported_name(expression)) + " is not supported",
                          expression.span);
}

}  // namespace korvane::plan

namespace korvane::plan {

Result<LogicalExpression> GqlTranslator::translate_comprehension(
    std::string kind, const std::string& variable, const gql::Expression& list,
    const gql::Expression* where, const gql::Expression* projection) {
    // There are always three children: the list, the condition (true when omitted) and the
    // projection (the variable itself when omitted).
    E e;
    e.kind = ExpressionKind::Comprehension;
    e.name = std::move(kind);
    e.variable.name = variable;
    auto translated = translate_expression(list);
    if (!translated) return translated;
    e.children.push_back(std::move(*translated));
    if (where) {
        auto condition = translate_expression(*where);
        if (!condition) return condition;
        e.children.push_back(std::move(*condition));
    } else {
        e.children.push_back(E::make_literal(Value(true)));
    }
    if (projection) {
        auto value = translate_expression(*projection);
        if (!value) return value;
        e.children.push_back(std::move(*value));
    } else {
        e.children.push_back(E::make_variable(variable));
    }
    // The body runs once per element, so it has no group to aggregate over.
    for (size_t c = 1; c < e.children.size(); ++c) {
        if (contains_aggregate(e.children[c])) {
            const gql::Expression* body = c == 1 ? where : projection;
            return semantic_error("Invalid use of an aggregate function inside a list "
                                  "comprehension or quantifier",
                                  body ? body->span : list.span);
        }
    }
    return e;
}

Result<LogicalExpression> GqlTranslator::translate_reduce(const gql::Reduce& reduce) {
    // The children are list, init, body and the accumulator variable; only the body is rejected
    // when it contains an aggregate.
    E e;
    e.kind = ExpressionKind::Comprehension;
    e.name = std::string(kReduce);
    e.variable.name = reduce.variable;
    for (const gql::Expression* part : {reduce.list.get(), reduce.init.get(), reduce.expression.get()}) {
        auto translated = translate_expression(*part);
        if (!translated) return translated;
        if (contains_aggregate(*translated) && part == reduce.expression.get()) {
            return semantic_error("Invalid use of an aggregate function inside reduce",
                                  part->span);
        }
        e.children.push_back(std::move(*translated));
    }
    e.children.push_back(E::make_variable(reduce.accumulator));
    return e;
}

}  // namespace korvane::plan
