// The Parser's patterns inside expressions: pattern predicates in WHERE and pattern
// comprehensions, both read as subqueries. A parenthesis may open a node pattern or a
// parenthesised expression; the pattern is tried first and the parser rewinds when the text
// is no pattern with at least one edge.
#include "gql/parser.h"

namespace korvane::gql {

namespace {

std::unique_ptr<SingleQuery> match_query(Pattern pattern, std::optional<Expression> where,
                                         SourceSpan span) {
    MatchClause match;
    match.span = span;
    match.patterns.push_back(std::move(pattern));
    match.where = std::move(where);
    auto query = std::make_unique<SingleQuery>();
    query->span = span;
    query->clauses.push_back(std::move(match));
    return query;
}

}  // namespace

Parser::Position Parser::position() const {
    return {lexer_, current_, next_, previous_end_, nesting_};
}

void Parser::rewind(const Position& to) {
    lexer_ = to.lexer;
    current_ = to.current;
    next_ = to.next;
    previous_end_ = to.previous_end;
    nesting_ = to.nesting;
}

std::optional<Pattern> Parser::try_parse_edge_pattern() {
    // No second attempt inside the first: a pattern nested in a pattern's property map would
    // otherwise be read twice per level, and nesting would cost exponential time.
    if (speculating_) return std::nullopt;
    const Position start = position();
    speculating_ = true;
    auto pattern = parse_pattern();
    speculating_ = false;
    if (pattern && !pattern->edges.empty() && !pattern->path_function) return std::move(*pattern);
    rewind(start);
    return std::nullopt;
}

Result<Expression> Parser::parse_where_condition() {
    advance();  // WHERE
    const bool saved = patterns_allowed_;
    patterns_allowed_ = true;
    auto condition = parse_expression();
    patterns_allowed_ = saved;
    return condition;
}

std::optional<Expression> Parser::try_parse_pattern_predicate() {
    if (!patterns_allowed_) return std::nullopt;
    SourceSpan span = current_.span;
    auto pattern = try_parse_edge_pattern();
    if (!pattern) return std::nullopt;
    span.end = previous_end_;
    return Expression{ExistsSubquery{match_query(std::move(*pattern), std::nullopt, span),
                                     SubqueryForm::Predicate},
                      span, 1};
}

std::optional<Result<Expression>> Parser::try_parse_pattern_comprehension(SourceSpan span) {
    if (!at(TokenKind::LParen) && !(at(TokenKind::Identifier) && peek().kind == TokenKind::Eq)) {
        return std::nullopt;
    }
    const Position start = position();
    auto pattern = try_parse_edge_pattern();
    if (!pattern) return std::nullopt;
    if (!at(TokenKind::Where) && !at(TokenKind::Pipe)) {
        rewind(start);
        return std::nullopt;
    }
    std::optional<Expression> where;
    if (at(TokenKind::Where)) {
        auto condition = parse_where_condition();
        if (!condition) return fail(condition.error());
        where = std::move(*condition);
    }
    if (auto ok = expect(TokenKind::Pipe); !ok) return fail(ok.error());
    const size_t projection_start = current_.span.start;
    auto projection = parse_expression();
    if (!projection) return fail(projection.error());
    span.end = previous_end_;
    ReturnItem item{std::move(*projection), std::nullopt,
                    text_between(projection_start, previous_end_)};
    ReturnClause ret;
    ret.span = span;
    ret.body.items.push_back(std::move(item));
    auto query = match_query(std::move(*pattern), std::move(where), span);
    query->clauses.push_back(std::move(ret));
    return Result<Expression>(
        Expression{ExistsSubquery{std::move(query), SubqueryForm::List}, span, 1});
}

}  // namespace korvane::gql
