// The Parser's statement and clause part; patterns and expressions have files of their own.
#include "gql/parser.h"

#include <utility>

#include "gql/literal_text.h"

namespace korvane::gql {

namespace {

// CALL counts as a clause start but parse_clause has no case for it. It therefore reaches the
// default branch and reports "CALL is not supported".
bool starts_clause(TokenKind kind) {
    switch (kind) {
        case TokenKind::Match:
        case TokenKind::Optional:
        case TokenKind::Unwind:
        case TokenKind::With:
        case TokenKind::Return:
        case TokenKind::Create:
        case TokenKind::Insert:
        case TokenKind::Merge:
        case TokenKind::Set:
        case TokenKind::Remove:
        case TokenKind::Delete:
        case TokenKind::Detach:
        case TokenKind::Foreach:
        case TokenKind::Call: return true;
        default: return false;
    }
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    // The unsigned char cast keeps std::toupper defined for bytes above 127.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Result<Statement> parse_statement(std::string_view text) { return Parser(text).parse(); }

// The first token is lexed at once, so at() and the span reads work before any advance.
Parser::Parser(std::string_view text) : source_(text), lexer_(text) { current_ = lexer_.next_token(); }

// Lexes at most one token past current_ and caches it in next_ until advance consumes it. This is
// the second token of look-ahead.
const Token& Parser::peek() {
    if (!next_) next_ = lexer_.next_token();
    return *next_;
}

void Parser::advance() {
    // The end of the token being left is recorded first, because every span end is taken from
    // previous_end_.
    previous_end_ = current_.span.end;
    if (next_) {
        current_ = *next_;
        next_.reset();
    } else {
        current_ = lexer_.next_token();
    }
}

std::unexpected<Error> Parser::error(std::string_view message) const {
    return error_at(message, current_.span);
}

std::unexpected<Error> Parser::error_at(std::string_view message, SourceSpan span) const {
    // An attempt's error is dropped when the parser rewinds: copying the text into each
    // would make a query of many parenthesised terms quadratic.
    std::string text = speculating_ ? std::string() : std::string(source_);
    return fail(Error::query(QueryError{QueryErrorKind::Syntax, std::string(message), span,
                                        std::move(text), std::nullopt}));
}

// On mismatch, the error names the wanted kind through token_kind_name and does not move. On
// match, it consumes the token.
Status Parser::expect(TokenKind kind) {
    if (!at(kind)) return error("Expected " + std::string(token_kind_name(kind)));
    advance();
    return {};
}

Status Parser::enter_nesting() {
    // The counter is raised before the check. With kMaxNesting 256, the 256th level passes and the
    // 257th fails.
    if (++nesting_ > kMaxNesting) return error(kNestedTooDeeply);
    return {};
}

std::string Parser::text_between(size_t start, size_t end) const {
    // Returns empty for an empty or inverted range, or for an end past the source, rather than
    // reading out of range.
    if (start >= end || end > source_.size()) return {};
    return std::string(source_.substr(start, end - start));
}

bool Parser::at_symbolic_name() const {
    // Relies on every keyword kind being numbered below kKeywordCount. Any keyword then works as a
    // property, label or alias name, as in `n.match`.
    return at(TokenKind::Identifier) || static_cast<int>(current_.kind) < kKeywordCount;
}

Result<std::string> Parser::parse_symbolic_name(std::string_view message) {
    if (!at_symbolic_name()) return error(message);
    // The name is decoded before advance replaces current_.
    std::string name = decode_name(current_.text);
    advance();
    return name;
}

bool Parser::at_variable_name() const {
    switch (current_.kind) {
        case TokenKind::Identifier:
        case TokenKind::Node:
        case TokenKind::Edge:
        case TokenKind::Type:
        case TokenKind::Like: return true;
        default: return false;
    }
}

Result<std::string> Parser::parse_variable_name(std::string_view message) {
    if (!at_variable_name()) return error(message);
    std::string name = decode_name(current_.text);
    advance();
    return name;
}

Result<Statement> Parser::parse() {
    // The keyword is echoed in upper case whatever its case was written in, so `explain ...` gives
    // "EXPLAIN is not supported".
    if (at(TokenKind::Explain) || at(TokenKind::Profile)) {
        return error(upper_case(current_.text) + " is not supported");
    }
    auto statement = parse_statement_body();
    if (!statement) return statement;
    // A single trailing ';' is allowed. Any further token, a second ';' included, is an error.
    if (at(TokenKind::Semicolon)) advance();
    if (!at(TokenKind::Eof)) return error("Unexpected token after end of query");
    return statement;
}

Result<Statement> Parser::parse_statement_body() {
    // A leading DELETE is the statement form, a list of variable names. CREATE is a type
    // definition only when peek shows NODE or EDGE next; otherwise it falls through to a query, as
    // in `CREATE (n)`.
    if (at(TokenKind::Delete)) return parse_delete();
    if (at(TokenKind::Create) && (peek().kind == TokenKind::Node || peek().kind == TokenKind::Edge)) {
        return parse_create_type();
    }
    if (!starts_clause(current_.kind)) {
        return error("Expected a clause (MATCH, OPTIONAL MATCH, UNWIND, WITH, RETURN, CREATE, "
                     "INSERT)");
    }
    return parse_query_statement();
}

// ---- Query statements -------------------------------------------------------------------

Result<QueryStatement> Parser::parse_query_statement() {
    // For example, `A UNION ALL B UNION C` gives three parts and union_all [true, false]. There is
    // always one flag fewer than parts.
    QueryStatement query;
    query.span.start = current_.span.start;
    while (true) {
        auto part = parse_single_query();
        if (!part) return fail(part.error());
        query.parts.push_back(std::move(*part));
        if (!at(TokenKind::Union)) break;
        advance();
        bool all = at(TokenKind::All);
        if (all) advance();
        query.union_all.push_back(all);
    }
    query.span.end = previous_end_;
    return query;
}

// Reads clauses until a token starts none, or until RETURN has been read. A clause after RETURN is
// then left for the caller, where it fails as an unexpected token.
Result<SingleQuery> Parser::parse_single_query() {
    SingleQuery query;
    query.span = current_.span;
    constexpr size_t kUsualClauses = 4;  // one allocation for most queries
    query.clauses.reserve(kUsualClauses);
    while (starts_clause(current_.kind)) {
        auto clause = parse_clause();
        if (!clause) return fail(clause.error());
        bool returns = std::holds_alternative<ReturnClause>(*clause);
        query.clauses.push_back(std::move(*clause));
        if (returns) break;
    }
    if (query.clauses.empty()) return error("Expected a clause");
    query.span.end = previous_end_;
    const Clause& last = query.clauses.back();
    // A query may not end on MATCH, WITH or UNWIND. At the end of the query, at ';' or at UNION,
    // the specific message is given. Otherwise, as in `MATCH (n) 5`, it is "Expected a clause" at
    // the stray token.
    if (std::holds_alternative<MatchClause>(last) || std::holds_alternative<WithClause>(last) ||
        std::holds_alternative<UnwindClause>(last)) {
        if (at(TokenKind::Eof) || at(TokenKind::Semicolon) || at(TokenKind::Union)) {
            return error("Query cannot conclude with a reading clause or WITH (must be RETURN "
                         "or an update clause)");
        }
        return error("Expected a clause");
    }
    return query;
}

Result<Clause> Parser::parse_clause() {
    switch (current_.kind) {
        case TokenKind::Match:
        // OPTIONAL is sent to the MATCH parser, which requires MATCH to follow it.
        case TokenKind::Optional: return parse_match_clause();
        case TokenKind::Unwind: return parse_unwind_clause();
        case TokenKind::With: return parse_with_clause();
        case TokenKind::Return: return parse_return_clause();
        case TokenKind::Create:
        // CREATE and INSERT build the same clause.
        case TokenKind::Insert: return parse_create_clause();
        case TokenKind::Set: return parse_set_clause();
        case TokenKind::Remove: return parse_remove_clause();
        case TokenKind::Delete:
        case TokenKind::Detach: return parse_delete_clause();
        case TokenKind::Merge: return parse_merge_clause();
        case TokenKind::Foreach: return parse_foreach_clause();
        default: {
            std::string keyword = upper_case(current_.text);
            if (at(TokenKind::Detach)) keyword = "DETACH DELETE";
            return error(keyword + " is not supported");
        }
    }
}

Result<MatchClause> Parser::parse_match_clause() {
    MatchClause clause;
    clause.span = current_.span;
    // OPTIONAL is consumed here, and MATCH is then required after it.
    clause.optional = at(TokenKind::Optional);
    if (clause.optional) advance();
    if (auto ok = expect(TokenKind::Match); !ok) return fail(ok.error());
    auto patterns = parse_pattern_list();
    if (!patterns) return fail(patterns.error());
    clause.patterns = std::move(*patterns);
    // parse_where_condition consumes WHERE itself, so no advance precedes it.
    if (at(TokenKind::Where)) {
        auto where = parse_where_condition();
        if (!where) return fail(where.error());
        clause.where = std::move(*where);
    }
    clause.span.end = previous_end_;
    return clause;
}

Result<UnwindClause> Parser::parse_unwind_clause() {
    SourceSpan span = current_.span;
    // Skips UNWIND, then reads `expression AS variable`.
    advance();
    auto list = parse_expression();
    if (!list) return fail(list.error());
    if (auto ok = expect(TokenKind::As); !ok) return fail(ok.error());
    auto name = parse_variable_name("Expected variable name");
    if (!name) return fail(name.error());
    span.end = previous_end_;
    return UnwindClause{std::move(*list), std::move(*name), span};
}

Result<WithClause> Parser::parse_with_clause() {
    WithClause clause;
    clause.span = current_.span;
    advance();
    auto body = parse_projection_body();
    if (!body) return fail(body.error());
    clause.body = std::move(*body);
    // Only WITH takes a WHERE after its items; RETURN does not.
    if (at(TokenKind::Where)) {
        auto where = parse_where_condition();
        if (!where) return fail(where.error());
        clause.where = std::move(*where);
    }
    clause.span.end = previous_end_;
    return clause;
}

Result<ReturnClause> Parser::parse_return_clause() {
    ReturnClause clause;
    clause.span = current_.span;
    advance();
    auto body = parse_projection_body();
    if (!body) return fail(body.error());
    clause.body = std::move(*body);
    clause.span.end = previous_end_;
    return clause;
}

Result<CreateClause> Parser::parse_create_clause() {
    CreateClause clause;
    clause.span = current_.span;
    advance();
    auto patterns = parse_pattern_list();
    if (!patterns) return fail(patterns.error());
    clause.patterns = std::move(*patterns);
    clause.span.end = previous_end_;
    return clause;
}

Result<ProjectionBody> Parser::parse_projection_body() {
    ProjectionBody body;
    // The accepted order is DISTINCT, then `*`, then items. `RETURN *` has no items, `RETURN *,
    // n.x` has star and [n.x], and `RETURN n` has [n].
    body.distinct = at(TokenKind::Distinct);
    if (body.distinct) advance();
    if (at(TokenKind::Star)) {
        body.star = true;
        advance();
    }
    const bool items_follow = !body.star || at(TokenKind::Comma);
    // Skips the comma that joins `*` to the items.
    if (body.star && items_follow) advance();
    if (items_follow) {
        auto items = parse_comma_separated(&Parser::parse_return_item);
        if (!items) return fail(items.error());
        body.items = std::move(*items);
    }
    if (at(TokenKind::Order)) {
        advance();
        if (auto ok = expect(TokenKind::By); !ok) return fail(ok.error());
        auto order_by = parse_comma_separated(&Parser::parse_order_item);
        if (!order_by) return fail(order_by.error());
        body.order_by = std::move(*order_by);
    }
    // SKIP is checked before LIMIT, each at most once. In `LIMIT 1 SKIP 2` the SKIP is left unread
    // and fails later as an unexpected token.
    for (auto [keyword, target] : {std::pair{TokenKind::Skip, &body.skip},
                                   std::pair{TokenKind::Limit, &body.limit}}) {
        if (!at(keyword)) continue;
        advance();
        auto count = parse_expression();
        if (!count) return fail(count.error());
        *target = std::move(*count);
    }
    return body;
}

template <typename T>
Result<std::vector<T>> Parser::parse_comma_separated(Result<T> (Parser::*parse_item)()) {
    std::vector<T> items;
    do {
        // The comma is skipped only before the second and later items. At least one item is always
        // read.
        if (!items.empty()) advance();
        auto item = (this->*parse_item)();
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
    } while (at(TokenKind::Comma));
    return items;
}

Result<ReturnItem> Parser::parse_return_item() {
    size_t start = current_.span.start;
    auto expression = parse_expression();
    if (!expression) return fail(expression.error());
    // The text runs from the item's first token to the end of the expression, so `n.name AS x`
    // keeps "n.name". Spacing inside the expression is kept as written.
    ReturnItem item{std::move(*expression), std::nullopt, text_between(start, previous_end_)};
    if (at(TokenKind::As)) {
        advance();
        // The alias may be any keyword, as for property names.
        auto alias = parse_symbolic_name("Expected alias name");
        if (!alias) return fail(alias.error());
        item.alias = std::move(*alias);
    }
    return item;
}

Result<OrderByItem> Parser::parse_order_item() {
    auto expression = parse_expression();
    if (!expression) return fail(expression.error());
    OrderByItem item{std::move(*expression), false};
    // Items are ascending unless DESC is written. ASCENDING and DESCENDING arrive as identifiers
    // and are matched case-insensitively. Any other identifier is left for the caller.
    if (at(TokenKind::Desc) || at(TokenKind::Asc)) {
        item.descending = at(TokenKind::Desc);
        advance();
    } else if (at(TokenKind::Identifier)) {
        std::string word = upper_case(current_.text);
        if (word == "ASCENDING" || word == "DESCENDING") {
            item.descending = word == "DESCENDING";
            advance();
        }
    }
    return item;
}

// ---- Data modification and schema statements --------------------------------------------

Result<DeleteStatement> Parser::parse_delete() {
    DeleteStatement statement;
    do {
        // The first pass skips DELETE and each later pass skips a comma. Tokens left after the
        // list are checked by parse().
        advance();
        auto name = parse_variable_name("Expected variable name");
        if (!name) return fail(name.error());
        statement.variables.push_back(std::move(*name));
    } while (at(TokenKind::Comma));
    return statement;
}

Result<CreateTypeStatement> Parser::parse_create_type() {
    // Skips CREATE. parse_statement_body has already seen NODE or EDGE through peek.
    advance();
    if (!at(TokenKind::Node) && !at(TokenKind::Edge)) return error("Expected NODE or EDGE");
    CreateTypeStatement statement;
    statement.is_edge_type = at(TokenKind::Edge);
    advance();
    if (auto ok = expect(TokenKind::Type); !ok) return fail(ok.error());
    // The type name is read as a variable name, so it must be an identifier or one of the four
    // keywords at_variable_name admits.
    auto name = parse_variable_name("Expected type name");
    if (!name) return fail(name.error());
    statement.name = std::move(*name);
    if (at(TokenKind::LParen)) {
        auto definitions = parse_property_definitions();
        if (!definitions) return fail(definitions.error());
        statement.properties = std::move(*definitions);
    }
    return statement;
}

Result<std::vector<PropertyDefinition>> Parser::parse_property_definitions() {
    std::vector<PropertyDefinition> definitions;
    // Skips '('. `()` gives an empty list.
    advance();
    if (at(TokenKind::RParen)) {
        advance();
        return definitions;
    }
    while (true) {
        PropertyDefinition definition;
        auto name = parse_variable_name("Expected property name");
        if (!name) return fail(name.error());
        // The data type is read as a name and kept as written.
        auto type = parse_variable_name("Expected type name");
        if (!type) return fail(type.error());
        definition.name = std::move(*name);
        definition.data_type = std::move(*type);
        if (at(TokenKind::Not)) {
            advance();
            if (!at(TokenKind::Null)) return error("Expected NULL after NOT");
            advance();
            // Only NOT NULL changes a definition; without it, nullable stays true.
            definition.nullable = false;
        }
        definitions.push_back(std::move(definition));
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    return definitions;
}

// Instantiated for the pattern and expression files.
template Result<std::vector<Pattern>> Parser::parse_comma_separated(Result<Pattern> (Parser::*)());
template Result<std::vector<Expression>> Parser::parse_comma_separated(
    Result<Expression> (Parser::*)());

}  // namespace korvane::gql
