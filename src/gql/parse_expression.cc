// The Parser's expression part: precedence climbing over kBinaryRules, then postfix
// operators and atoms. Recursion happens only where the text nests (parentheses, brackets,
// braces, prefixes), counted against kMaxNesting; chains are loops. AND, OR and XOR chains
// are built balanced, so any length of them is log-high; other chains are as high as they
// are long, checked against kMaxExpressionHeight.
#include <algorithm>
#include <charconv>

#include "gql/expression_grammar.h"
#include "gql/literal_text.h"
#include "gql/parser.h"
#include "gql/syntax_walk.h"

namespace korvane::gql {

namespace {

// Sets the height from the children's heights.
void measure(Expression& e) {
    // The height is one more than the tallest child, so a leaf is 1 and a + b is 2. The parser's
    // height limits rest on this.
    uint32_t tallest = 0;
    for_each_child(e, [&](const Expression& child) { tallest = std::max(tallest, child.height); });
    e.height = tallest + 1;
}

template <typename Node>
Expression make(Node node, SourceSpan span) {
    // Built with height 1 and then measured, so every node made here has a correct height.
    Expression e{std::move(node), span, 1};
    measure(e);
    return e;
}

ExpressionPtr boxed(Expression e) { return std::make_unique<Expression>(std::move(e)); }

// AND, OR and XOR are associative under three-valued logic (and short-circuit the same way in
// any grouping, left to right), so their chains may be grouped as is convenient.
bool is_associative(BinaryOperator op) {
    // These are the only operators join_chain regroups; all other chains stay left-deep.
    return op == BinaryOperator::And || op == BinaryOperator::Or || op == BinaryOperator::Xor;
}

// operands[first, last) joined by `op`; operator_spans[i] is the operator after operands[i].
// Left-deep for a few, as written; balanced beyond, so that the height grows as log n.
Expression join_chain(std::vector<Expression>& operands,
                      const std::vector<SourceSpan>& operator_spans, BinaryOperator op,
                      size_t first, size_t last) {
    // Chains of up to eight operands are left-deep, as written. Longer ones split at the middle:
    // 20 operands become 10 + 10, then 5 + 5, each left-deep to height 5, so the total height is 7
    // rather than 20.
    constexpr size_t kLeftDeep = 8;
    if (last - first > kLeftDeep) {
        const size_t middle = first + (last - first) / 2;
        Expression left = join_chain(operands, operator_spans, op, first, middle);
        Expression right = join_chain(operands, operator_spans, op, middle, last);
        // operator_spans[middle - 1] is the operator between the two halves, so it marks the
        // joining node.
        return make(BinaryExpression{boxed(std::move(left)), op, boxed(std::move(right))},
                    operator_spans[middle - 1]);
    }
    // The operands are moved out of the vector and left empty behind.
    Expression result = std::move(operands[first]);
    for (size_t i = first + 1; i < last; ++i) {
        result = make(BinaryExpression{boxed(std::move(result)), op, boxed(std::move(operands[i]))},
                      operator_spans[i - 1]);
    }
    return result;
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<QuantifierKind> quantifier_of(std::string_view name) {
    // Quantifier names match in any letter case.
    std::string folded = lower_case(name);
    if (folded == "all") return QuantifierKind::All;
    if (folded == "any") return QuantifierKind::Any;
    if (folded == "none") return QuantifierKind::None;
    if (folded == "single") return QuantifierKind::Single;
    return std::nullopt;
}

}  // namespace

Status Parser::check_height(const Expression& e) const {
    // Used for nesting and balanced chains; check_chain_height below gives the other error
    // message, for long flat chains.
    if (e.height > kMaxExpressionHeight) return error(kNestedTooDeeply);
    return {};
}

Status Parser::check_chain_height(const Expression& e) const {
    if (e.height > kMaxExpressionHeight) return error(kChainTooLong);
    return {};
}

// After `first` and the first operator of an AND, OR or XOR chain (already consumed): the
// operands up to the last operator of the same kind, joined.
Result<Expression> Parser::parse_associative_chain(const BinaryRule& rule, Expression first,
                                                   SourceSpan first_operator) {
    std::vector<Expression> operands;
    std::vector<SourceSpan> operator_spans{first_operator};
    operands.push_back(std::move(first));
    while (true) {
        // Each operand is read one level tighter, so an operator of lower precedence ends the
        // operand. In a AND b OR c, the OR is left for the enclosing loop, which takes the AND
        // chain as its left operand.
        auto operand = parse_level(rule.level + 1);
        if (!operand) return operand;
        operands.push_back(std::move(*operand));
        // Only the same operator extends the chain; any other token ends it.
        if (!at(rule.token)) break;
        operator_spans.push_back(current_.span);
        advance();
    }
    // All operands are joined at once, so even a very long chain costs only log-high recursion in
    // join_chain.
    Expression joined = join_chain(operands, operator_spans, rule.op, 0, operands.size());
    if (auto ok = check_height(joined); !ok) return fail(ok.error());
    return joined;
}

// Starts at the loosest level so that every operator can be read.
Result<Expression> Parser::parse_expression() { return parse_level(kOrLevel); }

// Precedence climbing: an operand, then every operator of `level` or tighter, each right
// operand read one level tighter (so chains associate to the left and cost no recursion).
Result<Expression> Parser::parse_level(int level) {
    auto left = parse_prefix(level);
    if (!left) return left;
    return parse_binary_chain(level, std::move(*left));
}

Result<Expression> Parser::parse_binary_chain(int level, Expression left) {
    // Set when the left operand so far ends in a comparison; it drives the chained-comparison case
    // below.
    std::optional<BinaryOperator> previous_comparison;
    while (true) {
        SourceSpan span = current_.span;
        // IS [NOT] NULL is a postfix at predicate level and looser, and it wraps everything read
        // so far at this level. In a = b IS NULL, the comparison's right operand is read at
        // predicate level, so the result is a = (b IS NULL).
        if (level <= kPredicateLevel && at(TokenKind::Is)) {
            advance();
            bool negated = at(TokenKind::Not);
            if (negated) advance();
            if (auto ok = expect(TokenKind::Null); !ok) return fail(ok.error());
            auto op = negated ? UnaryOperator::IsNotNull : UnaryOperator::IsNull;
            left = make(UnaryExpression{op, boxed(std::move(left))}, span);
            if (auto ok = check_chain_height(left); !ok) return fail(ok.error());
            continue;
        }
        const BinaryRule* rule = binary_rule(current_.kind);
        // An operator looser than this level ends the chain and is left for the caller's loop.
        if (!rule || rule->level < level) return left;
        // STARTS or ENDS not followed by WITH ends the chain without consuming anything.
        if (rule->second != TokenKind::Eof && peek().kind != rule->second) return left;
        advance();
        // Consumes the WITH of a two-keyword operator.
        if (rule->second != TokenKind::Eof) advance();
        if (is_associative(rule->op)) {
            auto joined = parse_associative_chain(*rule, std::move(left), span);
            if (!joined) return joined;
            left = std::move(*joined);
            // An AND, OR or XOR chain is not a comparison, so a later comparison starts fresh.
            previous_comparison.reset();
            continue;
        }
        // The right operand is read one level tighter, which makes same-level operators associate
        // to the left. For a - b - c, the right operand is just b, and the loop then builds (a -
        // b) - c.
        auto right = parse_level(rule->level + 1);
        if (!right) return right;
        // For a < b < c, the first pass builds a < b and records Lt. The second pass wraps it as
        // (a < b) AND (< c), where the inner comparison has a null left operand.
        if (rule->level == kComparisonLevel && previous_comparison) {
            // a < b < c reads as a < b AND b < c: a comparison without left operand takes the
            // right operand of the comparison before it (the translator fills it in).
            Expression link = make(BinaryExpression{nullptr, rule->op, boxed(std::move(*right))},
                                   span);
            left = make(BinaryExpression{boxed(std::move(left)), BinaryOperator::And,
                                         boxed(std::move(link))},
                        span);
        } else {
            left = make(BinaryExpression{boxed(std::move(left)), rule->op,
                                         boxed(std::move(*right))},
                        span);
        }
        previous_comparison.reset();
        // Only a comparison sets the flag; any other operator clears it.
        if (rule->level == kComparisonLevel) previous_comparison = rule->op;
        // Each pass adds one level of height, so long flat chains such as 1 + 1 + ... are stopped
        // here.
        if (auto ok = check_chain_height(left); !ok) return fail(ok.error());
    }
}

// NOT (looser than comparisons) and the signs (tighter than every binary operator).
Result<Expression> Parser::parse_prefix(int level) {
    SourceSpan span = current_.span;
    // NOT is a prefix only at NOT level or looser. At tighter levels the token falls through to
    // parse_postfix.
    if (at(TokenKind::Not) && level <= kNotLevel) {
        // Every recursive descent is counted against the nesting limit and released right after.
        if (auto ok = enter_nesting(); !ok) return fail(ok.error());
        advance();
        // The operand is read at NOT level, so comparisons bind inside it but AND does not. NOT a
        // = b reads as NOT (a = b), and NOT a AND b as (NOT a) AND b.
        auto operand = parse_level(kNotLevel);
        leave_nesting();
        if (!operand) return operand;
        Expression e = make(UnaryExpression{UnaryOperator::Not, boxed(std::move(*operand))}, span);
        if (auto ok = check_height(e); !ok) return fail(ok.error());
        return e;
    }
    if (!at(TokenKind::Minus) && !at(TokenKind::Plus)) return parse_postfix();
    const bool negative = at(TokenKind::Minus);
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    // -9223372036854775808 is one literal: its magnitude alone does not fit.
    const bool literal = negative && at(TokenKind::Integer) && peek().kind != TokenKind::Dot &&
                         peek().kind != TokenKind::LBracket;
    // parse_integer(true) allows a magnitude of up to 2^63, which only fits as a negative value.
    // Otherwise the operand is read at sign level, so it may carry another sign but not NOT.
    Result<Expression> operand = literal ? parse_integer(true) : parse_prefix(kSignLevel);
    leave_nesting();
    if (!operand) return operand;
    if (literal) {
        // The folded literal's span is widened to start at the sign.
        operand->span = span;
        return operand;
    }
    auto op = negative ? UnaryOperator::Neg : UnaryOperator::Plus;
    Expression e = make(UnaryExpression{op, boxed(std::move(*operand))}, span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_postfix() {
    // An atom, then a loop over any number of postfix operators applied from left to right.
    auto base = parse_atom();
    if (!base) return base;
    Expression e = std::move(*base);
    while (true) {
        SourceSpan span = current_.span;
        if (at(TokenKind::Dot)) {
            advance();
            auto key = parse_symbolic_name("Expected property name");
            if (!key) return fail(key.error());
            // A dotted function name: date.truncate(...), duration.between(...).
            const auto* name = std::get_if<Variable>(&e.node);
            if (name && at(TokenKind::LParen)) {
                // The call's span starts where the variable's name starts.
                auto call = parse_function_call(name->name + "." + *key, e.span);
                if (!call) return call;
                e = std::move(*call);
                continue;
            }
            e = make(PropertyAccess{boxed(std::move(e)), std::move(*key)}, span);
        } else if (at(TokenKind::LBracket)) {
            if (auto ok = enter_nesting(); !ok) return fail(ok.error());
            advance();
            ExpressionPtr from;
            ExpressionPtr to;
            bool slice = false;
            // Either bound of a slice may be left out: [..3] has no lower bound, and [2..] has no
            // upper bound.
            if (!at(TokenKind::DotDot)) {
                auto index = parse_expression();
                if (!index) return index;
                from = boxed(std::move(*index));
            }
            if (at(TokenKind::DotDot)) {
                slice = true;
                advance();
                if (!at(TokenKind::RBracket)) {
                    auto upper = parse_expression();
                    if (!upper) return upper;
                    to = boxed(std::move(*upper));
                }
            }
            if (auto ok = expect(TokenKind::RBracket); !ok) return fail(ok.error());
            leave_nesting();
            if (slice) {
                e = make(SliceExpression{boxed(std::move(e)), std::move(from), std::move(to)}, span);
            } else {
                e = make(IndexExpression{boxed(std::move(e)), std::move(from)}, span);
            }
        } else if (at(TokenKind::Colon)) {
            // Consecutive labels, as in n:A:B, go into a single LabelTest.
            LabelTest test{boxed(std::move(e)), {}};
            while (at(TokenKind::Colon)) {
                advance();
                auto label = parse_symbolic_name("Expected label name");
                if (!label) return fail(label.error());
                test.labels.push_back(std::move(*label));
            }
            e = make(std::move(test), span);
        } else {
            return e;
        }
        // Each postfix operator adds a level of height, so long chains like a.b.c... are checked
        // here.
        if (auto ok = check_chain_height(e); !ok) return fail(ok.error());
    }
}

Result<Expression> Parser::parse_atom() {
    SourceSpan span = current_.span;
    switch (current_.kind) {
        case TokenKind::Null:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::Float:
        // Integers go to parse_integer instead, which checks their range.
        case TokenKind::String: return parse_literal();
        case TokenKind::Integer: return parse_integer(false);
        case TokenKind::Parameter: {
            // The parameter's name is its text without the '$'; "$x" becomes "x". The lexer
            // guarantees the '$' is there.
            Expression parameter{Parameter{std::string(current_.text.substr(1))}, span, 1};
            advance();
            return parameter;
        }
        case TokenKind::Identifier: return parse_name_expression();
        case TokenKind::LParen: {
            // A pattern predicate is tried first. Otherwise the parentheses create no node of
            // their own: the inner expression is returned as is, and only the nesting count
            // records them.
            if (auto predicate = try_parse_pattern_predicate()) return std::move(*predicate);
            if (auto ok = enter_nesting(); !ok) return fail(ok.error());
            advance();
            auto inner = parse_expression();
            if (!inner) return inner;
            if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
            leave_nesting();
            return inner;
        }
        case TokenKind::LBracket: return parse_list_or_comprehension();
        case TokenKind::LBrace: return parse_map_literal();
        case TokenKind::Case: return parse_case();
        case TokenKind::Exists: {
            advance();
            if (at(TokenKind::LBrace)) return parse_exists_subquery(span);
            if (at(TokenKind::LParen)) {
                // exists((a)-->(b)) tests a pattern, like a pattern predicate.
                const bool saved = patterns_allowed_;
                // patterns_allowed_ is restored before returning, on failure too, so it only
                // applies to this one call.
                patterns_allowed_ = true;
                auto call = parse_function_call("exists", span);
                patterns_allowed_ = saved;
                return call;
            }
            return error("Expected { or ( after EXISTS");
        }
        default:
            // A keyword before '(' names a function: type(r), all(x IN ...).
            if (static_cast<int>(current_.kind) < kKeywordCount &&
                peek().kind == TokenKind::LParen) {
                return parse_name_expression();
            }
            if (at_variable_name()) return parse_name_expression();
            return error("Expected expression");
    }
}

Result<Expression> Parser::parse_name_expression() {
    SourceSpan span = current_.span;
    // A backtick-quoted name is never treated as a function, quantifier or reduce, even before
    // '('.
    const bool quoted = !current_.text.empty() && current_.text.front() == '`';
    std::string name = decode_name(current_.text);
    advance();
    if (!quoted && at(TokenKind::LParen)) {
        // With '(' current, peek sees the token after it. all(x IN ...) starts a quantifier only
        // when an identifier follows, so all(1) is a plain function call.
        if (auto kind = quantifier_of(name); kind && peek().kind == TokenKind::Identifier) {
            return parse_quantifier(*kind, span);
        }
        // reduce is recognised in any letter case.
        if (lower_case(name) == "reduce") return parse_reduce(span);
        return parse_function_call(std::move(name), span);
    }
    // A dotted function name: db.labels(), apoc.x.y() ...
    Expression variable{Variable{std::move(name)}, span, 1};
    // A variable directly followed by '{' starts a map projection, as in n{.name}.
    if (at(TokenKind::LBrace)) return parse_map_projection(std::move(variable));
    return variable;
}

Result<Expression> Parser::parse_function_call(std::string name, SourceSpan span) {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();  // '('
    FunctionCall call{std::move(name), {}, false, false};
    // count(*) takes the star form only when ')' follows right after it. Both tokens are consumed.
    if (at(TokenKind::Star) && peek().kind == TokenKind::RParen) {
        call.star = true;
        advance();
        advance();
    } else {
        // An optional DISTINCT comes before the arguments, as in count(DISTINCT x).
        call.distinct = at(TokenKind::Distinct);
        if (call.distinct) advance();
        auto args = parse_expressions_until(TokenKind::RParen);
        if (!args) return fail(args.error());
        call.args = std::move(*args);
    }
    leave_nesting();
    Expression e = make(std::move(call), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_list_or_comprehension() {
    SourceSpan span = current_.span;
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    Expression e;
    // Returns nothing when the brackets hold no pattern comprehension, and an error result when
    // one begins but fails to parse.
    if (auto comprehension = try_parse_pattern_comprehension(span)) {
        if (!*comprehension) return std::move(*comprehension);
        if (auto ok = expect(TokenKind::RBracket); !ok) return fail(ok.error());
        e = std::move(**comprehension);
    } else if (at_variable_name() && peek().kind == TokenKind::In) {
        ListComprehension comprehension;
        comprehension.variable = decode_name(current_.text);
        // Consumes the variable name, then the IN.
        advance();
        advance();
        auto list = parse_expression();
        if (!list) return list;
        comprehension.list = boxed(std::move(*list));
        if (at(TokenKind::Where)) {
            auto where = parse_where_condition();
            if (!where) return where;
            comprehension.where = boxed(std::move(*where));
        }
        if (at(TokenKind::Pipe)) {
            advance();
            auto projection = parse_expression();
            if (!projection) return projection;
            comprehension.projection = boxed(std::move(*projection));
        }
        if (auto ok = expect(TokenKind::RBracket); !ok) return fail(ok.error());
        e = make(std::move(comprehension), span);
    } else {
        // parse_expressions_until also consumes the ']', which is why only this branch skips the
        // expect.
        auto items = parse_expressions_until(TokenKind::RBracket);
        if (!items) return fail(items.error());
        e = make(ListExpression{std::move(*items)}, span);
    }
    leave_nesting();
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_map_literal() {
    SourceSpan span = current_.span;
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    MapExpression map;
    // Entries need a comma between them and none before the first; {} gives an empty map.
    while (!at(TokenKind::RBrace)) {
        if (!map.entries.empty()) {
            if (auto ok = expect(TokenKind::Comma); !ok) return fail(ok.error());
        }
        auto key = parse_symbolic_name("Expected property name");
        if (!key) return fail(key.error());
        if (auto ok = expect(TokenKind::Colon); !ok) return fail(ok.error());
        auto value = parse_expression();
        if (!value) return value;
        map.entries.emplace_back(std::move(*key), std::move(*value));
    }
    // Consumes the '}'.
    advance();
    leave_nesting();
    Expression e = make(std::move(map), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_case() {
    SourceSpan span = current_.span;
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    CaseExpression expression;
    // With no WHEN right after CASE, an expression comes first (the simple form); otherwise it is
    // the searched form with no subject.
    if (!at(TokenKind::When)) {
        auto subject = parse_expression();
        if (!subject) return subject;
        expression.subject = boxed(std::move(*subject));
    }
    // At least one WHEN is required in either form.
    if (!at(TokenKind::When)) return error("Expected WHEN");
    while (at(TokenKind::When)) {
        advance();
        auto when = parse_expression();
        if (!when) return when;
        if (auto ok = expect(TokenKind::Then); !ok) return fail(ok.error());
        auto then = parse_expression();
        if (!then) return then;
        expression.alternatives.push_back({boxed(std::move(*when)), boxed(std::move(*then))});
    }
    if (at(TokenKind::Else)) {
        advance();
        auto otherwise = parse_expression();
        if (!otherwise) return otherwise;
        expression.otherwise = boxed(std::move(*otherwise));
    }
    if (auto ok = expect(TokenKind::End); !ok) return fail(ok.error());
    leave_nesting();
    Expression e = make(std::move(expression), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_quantifier(QuantifierKind kind, SourceSpan span) {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();  // '('
    Quantifier quantifier{kind, {}, nullptr, nullptr};
    auto variable = parse_variable_name("Expected variable name");
    if (!variable) return fail(variable.error());
    quantifier.variable = std::move(*variable);
    if (auto ok = expect(TokenKind::In); !ok) return fail(ok.error());
    auto list = parse_expression();
    if (!list) return list;
    quantifier.list = boxed(std::move(*list));
    // The WHERE filter is optional.
    if (at(TokenKind::Where)) {
        auto where = parse_where_condition();
        if (!where) return where;
        quantifier.where = boxed(std::move(*where));
    }
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    leave_nesting();
    Expression e = make(std::move(quantifier), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_reduce(SourceSpan span) {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();  // '('
    // The form is reduce(acc = init, x IN list | expression), read in that order.
    Reduce reduce;
    auto accumulator = parse_variable_name("Expected accumulator name");
    if (!accumulator) return fail(accumulator.error());
    reduce.accumulator = std::move(*accumulator);
    if (auto ok = expect(TokenKind::Eq); !ok) return fail(ok.error());
    auto init = parse_expression();
    if (!init) return init;
    reduce.init = boxed(std::move(*init));
    if (auto ok = expect(TokenKind::Comma); !ok) return fail(ok.error());
    auto variable = parse_variable_name("Expected variable name");
    if (!variable) return fail(variable.error());
    reduce.variable = std::move(*variable);
    if (auto ok = expect(TokenKind::In); !ok) return fail(ok.error());
    auto list = parse_expression();
    if (!list) return list;
    reduce.list = boxed(std::move(*list));
    if (auto ok = expect(TokenKind::Pipe); !ok) return fail(ok.error());
    auto expression = parse_expression();
    if (!expression) return expression;
    reduce.expression = boxed(std::move(*expression));
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    leave_nesting();
    Expression e = make(std::move(reduce), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_map_projection(Expression base) {
    SourceSpan span = base.span;
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();  // '{'
    MapProjection projection{boxed(std::move(base)), {}};
    while (!at(TokenKind::RBrace)) {
        if (!projection.items.empty()) {
            if (auto ok = expect(TokenKind::Comma); !ok) return fail(ok.error());
        }
        MapProjectionItem item;
        // .key copies one property, and .* copies all of them.
        if (at(TokenKind::Dot)) {
            advance();
            if (at(TokenKind::Star)) {
                advance();
                item.all_properties = true;
            } else {
                auto key = parse_symbolic_name("Expected property name");
                if (!key) return fail(key.error());
                item.key = std::move(*key);
            }
        } else {
            auto key = parse_symbolic_name("Expected property name");
            if (!key) return fail(key.error());
            item.key = std::move(*key);
            if (at(TokenKind::Colon)) {
                advance();
                auto value = parse_expression();
                if (!value) return value;
                item.value = boxed(std::move(*value));
            } else {
                // A bare key, as in n{name}, reads the variable with that name; the node takes the
                // base's span.
                item.value = boxed(Expression{Variable{item.key}, span, 1});
            }
        }
        projection.items.push_back(std::move(item));
    }
    advance();
    leave_nesting();
    Expression e = make(std::move(projection), span);
    if (auto ok = check_height(e); !ok) return fail(ok.error());
    return e;
}

Result<Expression> Parser::parse_exists_subquery(SourceSpan span) {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();  // '{'
    auto query = std::make_unique<SingleQuery>();
    query->span = current_.span;
    // A pattern right after the '{' is read as an implicit MATCH clause with an optional WHERE.
    if (at(TokenKind::LParen) || at(TokenKind::Identifier)) {
        // EXISTS { (a)-[:R]->(b) WHERE ... } is EXISTS { MATCH ... }.
        MatchClause clause;
        clause.span = current_.span;
        auto patterns = parse_pattern_list();
        if (!patterns) return fail(patterns.error());
        clause.patterns = std::move(*patterns);
        if (at(TokenKind::Where)) {
            auto where = parse_where_condition();
            if (!where) return where;
            clause.where = std::move(*where);
        }
        query->clauses.push_back(std::move(clause));
    }
    while (at(TokenKind::Match) || at(TokenKind::Optional)) {
        auto clause = parse_match_clause();
        if (!clause) return fail(clause.error());
        query->clauses.push_back(std::move(*clause));
    }
    // An empty body, or one that starts with some other clause, is an error.
    if (query->clauses.empty()) return error("EXISTS subquery requires at least one MATCH clause");
    // Reading clauses may follow, and a final RETURN.
    while (at(TokenKind::Match) || at(TokenKind::Optional) || at(TokenKind::With) ||
           at(TokenKind::Unwind) || at(TokenKind::Return)) {
        // Clauses are read until RETURN, which ends the subquery.
        const bool last = at(TokenKind::Return);
        auto clause = parse_clause();
        if (!clause) return fail(clause.error());
        query->clauses.push_back(std::move(*clause));
        if (last) break;
    }
    // The query's span ends at the last token before the '}'.
    query->span.end = previous_end_;
    if (auto ok = expect(TokenKind::RBrace); !ok) return fail(ok.error());
    leave_nesting();
    // Its height is 1, so the nested query does not count toward the expression's height.
    return Expression{ExistsSubquery{std::move(query)}, span, 1};
}

Result<Expression> Parser::parse_integer(bool negative) {
    SourceSpan span = current_.span;
    std::string_view text = current_.text;
    int base = 10;
    // "0x" and "0o" prefixes as the lexer accepts them; the lexer rejects prefixes with no digits
    // after them.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o')) {
        base = text[1] == 'x' ? 16 : 8;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The limit is 2^63 for a negative literal (the magnitude of INT64_MIN) and 2^63 - 1
    // otherwise.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // from_chars reports out-of-range past 2^64 - 1; the end check rejects text it stopped short
    // of.
    if (ec != std::errc() || end != text.data() + text.size() || magnitude > limit) {
        return error("Integer literal is too large");
    }
    advance();
    // The negation is done in unsigned arithmetic, so 2^63 maps to INT64_MIN with no signed
    // overflow; magnitude 5 gives 2^64 - 5, read back as -5.
    int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return Expression{Literal{Value(value)}, span, 1};
}

Result<Expression> Parser::parse_literal() {
    SourceSpan span = current_.span;
    Value value;
    switch (current_.kind) {
        // Null keeps the default-constructed Value.
        case TokenKind::Null: break;
        case TokenKind::True: value = Value(true); break;
        case TokenKind::False: value = Value(false); break;
        case TokenKind::Float: {
            double number = 0;
            auto text = current_.text;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (ec != std::errc() || end != text.data() + text.size()) {
                return error("Invalid float");
            }
            value = Value(number);
            break;
        }
        default: {
            // Drops the opening and closing quote, whichever kind they are, and decodes the body
            // between them.
            auto decoded = decode_string(current_.text.substr(1, current_.text.size() - 2));
            if (!decoded) return error("Invalid escape sequence");
            value = Value(std::string_view(*decoded));
            break;
        }
    }
    advance();
    return Expression{Literal{std::move(value)}, span, 1};
}

Result<std::vector<Expression>> Parser::parse_expressions_until(TokenKind close) {
    std::vector<Expression> expressions;
    // When the closing token comes right away, as in f() or [], the list is empty.
    if (!at(close)) {
        auto listed = parse_comma_separated(&Parser::parse_expression);
        if (!listed) return fail(listed.error());
        expressions = std::move(*listed);
    }
    // The closing token is consumed here, so callers must not expect it again.
    if (auto ok = expect(close); !ok) return fail(ok.error());
    return expressions;
}

}  // namespace korvane::gql
