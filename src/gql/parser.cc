#include "gql/parser.h"

#include <charconv>
#include <utility>

namespace korvane::gql {

namespace {

Expression make_binary(Expression left, BinaryOperator op, Expression right) {
    return Expression{BinaryExpression{std::make_unique<Expression>(std::move(left)), op,
                                       std::make_unique<Expression>(std::move(right))}};
}

std::optional<BinaryOperator> comparison_operator(TokenKind kind) {
    switch (kind) {
        case TokenKind::Eq: return BinaryOperator::Eq;
        case TokenKind::Ne: return BinaryOperator::Ne;
        case TokenKind::Lt: return BinaryOperator::Lt;
        case TokenKind::Le: return BinaryOperator::Le;
        case TokenKind::Gt: return BinaryOperator::Gt;
        case TokenKind::Ge: return BinaryOperator::Ge;
        default: return std::nullopt;
    }
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes the text between a string literal's quotes; nothing on a bad escape sequence.
std::optional<std::string> decode_string(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out += body[i];
            continue;
        }
        if (++i == body.size()) return std::nullopt;
        switch (body[i]) {
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = 0;
                if (i + 4 >= body.size()) return std::nullopt;
                auto hex = body.substr(i + 1, 4);
                auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                if (hex.size() != 4 || ec != std::errc() || end != hex.data() + 4) {
                    return std::nullopt;
                }
                if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;  // lone surrogate
                append_utf8(out, code);
                i += 4;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace

Result<Statement> parse_statement(std::string_view text) { return Parser(text).parse(); }

Parser::Parser(std::string_view text) : source_(text), lexer_(text) { advance(); }

std::unexpected<Error> Parser::error(std::string_view message) const {
    return fail(Error::query(QueryError{QueryErrorKind::Syntax, std::string(message),
                                        current_.span, std::string(source_), std::nullopt}));
}

Status Parser::expect(TokenKind kind) {
    if (!at(kind)) return error("Expected " + std::string(token_kind_name(kind)));
    advance();
    return {};
}

Result<std::string> Parser::expect_identifier(std::string_view message) {
    if (!at(TokenKind::Identifier)) return error(message);
    std::string text(current_.text);
    advance();
    return text;
}

Status Parser::enter_nesting() {
    if (++nesting_ > kMaxNesting) return error(kNestedTooDeeply);
    return {};
}

Status Parser::count_element() {
    if (++elements_ > kMaxChainLength) return error(kNestedTooDeeply);
    return {};
}

Result<Statement> Parser::parse() {
    auto statement = parse_statement_body();
    if (!statement) return statement;
    if (!at(TokenKind::Eof)) return error("Unexpected token after end of query");
    return statement;
}

Result<Statement> Parser::parse_statement_body() {
    switch (current_.kind) {
        case TokenKind::Match: return parse_query_statement();
        case TokenKind::Insert: return parse_insert();
        case TokenKind::Delete: return parse_delete();
        case TokenKind::Create: return parse_create_type();
        default: return error("Expected MATCH, INSERT, DELETE, or CREATE");
    }
}

// ---- Query statements -------------------------------------------------------------------

Result<QueryStatement> Parser::parse_query_statement() {
    QueryStatement query;
    query.span.start = current_.span.start;
    if (auto ok = parse_match_clauses(query); !ok) return fail(ok.error());
    if (at(TokenKind::Where)) {
        advance();
        auto where = parse_expression();
        if (!where) return fail(where.error());
        query.where = std::move(*where);
    }
    while (at(TokenKind::With)) {
        auto with = parse_with_clause();
        if (!with) return fail(with.error());
        with->next_match = query.match_clauses.size();
        query.with_clauses.push_back(std::move(*with));
        if (auto ok = parse_match_clauses(query); !ok) return fail(ok.error());
    }
    if (!at(TokenKind::Return)) return error("Expected RETURN");
    auto ret = parse_return_clause();
    if (!ret) return fail(ret.error());
    query.return_clause = std::move(*ret);
    query.span.end = current_.span.end;
    return query;
}

Status Parser::parse_match_clauses(QueryStatement& query) {
    while (at(TokenKind::Match) || at(TokenKind::Optional)) {
        auto clause = parse_match_clause();
        if (!clause) return fail(clause.error());
        query.match_clauses.push_back(std::move(*clause));
    }
    return {};
}

Result<MatchClause> Parser::parse_match_clause() {
    if (auto ok = count_element(); !ok) return fail(ok.error());
    MatchClause clause;
    clause.span = current_.span;
    clause.optional = at(TokenKind::Optional);
    if (clause.optional) advance();
    if (auto ok = expect(TokenKind::Match); !ok) return fail(ok.error());
    auto patterns = parse_pattern_list();
    if (!patterns) return fail(patterns.error());
    clause.patterns = std::move(*patterns);
    clause.span.end = current_.span.end;
    return clause;
}

Result<WithClause> Parser::parse_with_clause() {
    if (auto ok = count_element(); !ok) return fail(ok.error());
    WithClause clause;
    clause.span = current_.span;
    advance();
    clause.distinct = at(TokenKind::Distinct);
    if (clause.distinct) advance();
    auto items = parse_return_items();
    if (!items) return fail(items.error());
    clause.items = std::move(*items);
    if (at(TokenKind::Where)) {
        advance();
        auto where = parse_expression();
        if (!where) return fail(where.error());
        clause.where = std::move(*where);
    }
    clause.span.end = current_.span.end;
    return clause;
}

Result<ReturnClause> Parser::parse_return_clause() {
    ReturnClause clause;
    advance();
    clause.distinct = at(TokenKind::Distinct);
    if (clause.distinct) advance();
    auto items = parse_return_items();
    if (!items) return fail(items.error());
    clause.items = std::move(*items);
    if (at(TokenKind::Order)) {
        advance();
        if (auto ok = expect(TokenKind::By); !ok) return fail(ok.error());
        auto order_by = parse_comma_separated(&Parser::parse_order_item);
        if (!order_by) return fail(order_by.error());
        clause.order_by = std::move(*order_by);
    }
    for (auto [keyword, target] : {std::pair{TokenKind::Skip, &clause.skip},
                                   std::pair{TokenKind::Limit, &clause.limit}}) {
        if (!at(keyword)) continue;
        advance();
        auto count = parse_expression();
        if (!count) return fail(count.error());
        *target = std::move(*count);
    }
    return clause;
}

template <typename T>
Result<std::vector<T>> Parser::parse_comma_separated(Result<T> (Parser::*parse_item)()) {
    std::vector<T> items;
    do {
        if (!items.empty()) advance();
        auto item = (this->*parse_item)();
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
    } while (at(TokenKind::Comma));
    return items;
}

Result<std::vector<ReturnItem>> Parser::parse_return_items() {
    return parse_comma_separated(&Parser::parse_return_item);
}

Result<ReturnItem> Parser::parse_return_item() {
    auto expression = parse_expression();
    if (!expression) return fail(expression.error());
    ReturnItem item{std::move(*expression), std::nullopt};
    if (at(TokenKind::As)) {
        advance();
        auto alias = expect_identifier("Expected alias name");
        if (!alias) return fail(alias.error());
        item.alias = std::move(*alias);
    }
    return item;
}

Result<OrderByItem> Parser::parse_order_item() {
    auto expression = parse_expression();
    if (!expression) return fail(expression.error());
    OrderByItem item{std::move(*expression), false};
    if (at(TokenKind::Desc) || at(TokenKind::Asc)) {
        item.descending = at(TokenKind::Desc);
        advance();
    }
    return item;
}

// ---- Data modification and schema statements --------------------------------------------

Result<InsertStatement> Parser::parse_insert() {
    advance();
    auto patterns = parse_pattern_list();
    if (!patterns) return fail(patterns.error());
    return InsertStatement{std::move(*patterns)};
}

Result<DeleteStatement> Parser::parse_delete() {
    DeleteStatement statement;
    do {
        advance();
        auto name = expect_identifier("Expected variable name");
        if (!name) return fail(name.error());
        statement.variables.push_back(std::move(*name));
    } while (at(TokenKind::Comma));
    return statement;
}

Result<CreateTypeStatement> Parser::parse_create_type() {
    advance();
    if (!at(TokenKind::Node) && !at(TokenKind::Edge)) return error("Expected NODE or EDGE");
    CreateTypeStatement statement;
    statement.is_edge_type = at(TokenKind::Edge);
    advance();
    if (auto ok = expect(TokenKind::Type); !ok) return fail(ok.error());
    auto name = expect_identifier("Expected type name");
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
    advance();
    if (at(TokenKind::RParen)) {
        advance();
        return definitions;
    }
    while (true) {
        PropertyDefinition definition;
        auto name = expect_identifier("Expected property name");
        if (!name) return fail(name.error());
        auto type = expect_identifier("Expected type name");
        if (!type) return fail(type.error());
        definition.name = std::move(*name);
        definition.data_type = std::move(*type);
        if (at(TokenKind::Not)) {
            advance();
            if (!at(TokenKind::Null)) return error("Expected NULL after NOT");
            advance();
            definition.nullable = false;
        }
        definitions.push_back(std::move(definition));
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    return definitions;
}

// ---- Patterns ---------------------------------------------------------------------------

Result<std::vector<Pattern>> Parser::parse_pattern_list() {
    return parse_comma_separated(&Parser::parse_pattern);
}

Result<Pattern> Parser::parse_pattern() {
    auto start = parse_node_pattern();
    if (!start) return fail(start.error());
    Pattern pattern{std::move(*start), {}};
    while (at(TokenKind::Minus) || at(TokenKind::Arrow) || at(TokenKind::LeftArrow) ||
           at(TokenKind::DoubleDash)) {
        auto edge = parse_edge();
        if (!edge) return fail(edge.error());
        pattern.edges.push_back(std::move(*edge));
    }
    return pattern;
}

Result<NodePattern> Parser::parse_node_pattern() {
    if (auto ok = count_element(); !ok) return fail(ok.error());
    if (auto ok = expect(TokenKind::LParen); !ok) return fail(ok.error());
    NodePattern node;
    if (at(TokenKind::Identifier)) {
        node.variable = std::string(current_.text);
        advance();
    }
    while (at(TokenKind::Colon)) {
        advance();
        auto label = expect_identifier("Expected label name");
        if (!label) return fail(label.error());
        node.labels.push_back(std::move(*label));
    }
    if (at(TokenKind::LBrace)) {
        if (auto ok = parse_property_map(node); !ok) return fail(ok.error());
    }
    if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
    return node;
}

Status Parser::parse_property_map(NodePattern& node) {
    advance();
    if (at(TokenKind::RBrace)) {
        advance();
        return {};
    }
    while (true) {
        auto key = expect_identifier("Expected property name");
        if (!key) return fail(key.error());
        if (auto ok = expect(TokenKind::Colon); !ok) return ok;
        auto value = parse_expression();
        if (!value) return fail(value.error());
        node.properties.emplace_back(std::move(*key), std::move(*value));
        if (!at(TokenKind::Comma)) break;
        advance();
    }
    return expect(TokenKind::RBrace);
}

Result<EdgePattern> Parser::parse_edge() {
    EdgePattern edge;
    TokenKind opener = current_.kind;
    advance();
    if (opener == TokenKind::Minus) {
        if (at(TokenKind::LBracket)) {
            if (auto ok = parse_edge_brackets(edge); !ok) return fail(ok.error());
        }
        if (at(TokenKind::Minus)) {
            edge.direction = EdgeDirection::Undirected;
        } else if (at(TokenKind::Arrow)) {
            edge.direction = EdgeDirection::Outgoing;
        } else {
            return error("Expected -> or - after edge pattern");
        }
        advance();
    } else if (opener == TokenKind::LeftArrow) {
        edge.direction = EdgeDirection::Incoming;
        if (at(TokenKind::LBracket)) {
            if (auto ok = parse_edge_brackets(edge); !ok) return fail(ok.error());
        }
        if (at(TokenKind::Minus)) advance();
    } else {
        edge.direction =
            opener == TokenKind::Arrow ? EdgeDirection::Outgoing : EdgeDirection::Undirected;
    }
    auto target = parse_node_pattern();
    if (!target) return fail(target.error());
    edge.target = std::move(*target);
    return edge;
}

Status Parser::parse_edge_brackets(EdgePattern& edge) {
    advance();
    if (at(TokenKind::Identifier)) {
        edge.variable = std::string(current_.text);
        advance();
    }
    while (at(TokenKind::Colon)) {
        advance();
        auto type = expect_identifier("Expected edge type");
        if (!type) return fail(type.error());
        edge.types.push_back(std::move(*type));
    }
    return expect(TokenKind::RBracket);
}

// ---- Expressions ------------------------------------------------------------------------

Result<Expression> Parser::parse_expression() {
    auto left = parse_and_expression();
    while (left && at(TokenKind::Or)) {
        if (auto ok = count_element(); !ok) return fail(ok.error());
        advance();
        auto right = parse_and_expression();
        if (!right) return right;
        left = make_binary(std::move(*left), BinaryOperator::Or, std::move(*right));
    }
    return left;
}

Result<Expression> Parser::parse_and_expression() {
    auto left = parse_comparison_expression();
    while (left && at(TokenKind::And)) {
        if (auto ok = count_element(); !ok) return fail(ok.error());
        advance();
        auto right = parse_comparison_expression();
        if (!right) return right;
        left = make_binary(std::move(*left), BinaryOperator::And, std::move(*right));
    }
    return left;
}

Result<Expression> Parser::parse_comparison_expression() {
    auto left = parse_additive_expression();
    if (!left) return left;
    auto op = comparison_operator(current_.kind);
    if (!op) return left;
    advance();
    auto right = parse_additive_expression();
    if (!right) return right;
    return make_binary(std::move(*left), *op, std::move(*right));
}

Result<Expression> Parser::parse_additive_expression() {
    auto left = parse_multiplicative_expression();
    while (left && (at(TokenKind::Plus) || at(TokenKind::Minus))) {
        if (auto ok = count_element(); !ok) return fail(ok.error());
        auto op = at(TokenKind::Plus) ? BinaryOperator::Add : BinaryOperator::Sub;
        advance();
        auto right = parse_multiplicative_expression();
        if (!right) return right;
        left = make_binary(std::move(*left), op, std::move(*right));
    }
    return left;
}

Result<Expression> Parser::parse_multiplicative_expression() {
    auto left = parse_unary_expression();
    while (left && (at(TokenKind::Star) || at(TokenKind::Slash) || at(TokenKind::Percent))) {
        if (auto ok = count_element(); !ok) return fail(ok.error());
        auto op = at(TokenKind::Star)    ? BinaryOperator::Mul
                  : at(TokenKind::Slash) ? BinaryOperator::Div
                                         : BinaryOperator::Mod;
        advance();
        auto right = parse_unary_expression();
        if (!right) return right;
        left = make_binary(std::move(*left), op, std::move(*right));
    }
    return left;
}

Result<Expression> Parser::parse_unary_expression() {
    if (!at(TokenKind::Not) && !at(TokenKind::Minus)) return parse_primary_expression();
    auto op = at(TokenKind::Not) ? UnaryOperator::Not : UnaryOperator::Neg;
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    auto operand = parse_unary_expression();
    --nesting_;
    if (!operand) return operand;
    return Expression{UnaryExpression{op, std::make_unique<Expression>(std::move(*operand))}};
}

Result<Expression> Parser::parse_primary_expression() {
    switch (current_.kind) {
        case TokenKind::Null:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::Integer:
        case TokenKind::Float:
        case TokenKind::String: return parse_literal();
        case TokenKind::Parameter: {
            Expression parameter{Parameter{std::string(current_.text.substr(1))}};
            advance();
            return parameter;
        }
        case TokenKind::Identifier: return parse_identifier_expression();
        case TokenKind::LParen: {
            if (auto ok = enter_nesting(); !ok) return fail(ok.error());
            advance();
            auto inner = parse_expression();
            if (!inner) return inner;
            if (auto ok = expect(TokenKind::RParen); !ok) return fail(ok.error());
            --nesting_;
            return inner;
        }
        case TokenKind::LBracket: return parse_list_expression();
        case TokenKind::Exists: return parse_exists_expression();
        default: return error("Expected expression");
    }
}

Result<Expression> Parser::parse_literal() {
    Value value;
    switch (current_.kind) {
        case TokenKind::Null: break;
        case TokenKind::True: value = Value(true); break;
        case TokenKind::False: value = Value(false); break;
        case TokenKind::Integer: {
            int64_t number = 0;
            auto text = current_.text;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (ec != std::errc() || end != text.data() + text.size()) {
                return error("Invalid integer");
            }
            value = Value(number);
            break;
        }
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
            auto decoded = decode_string(current_.text.substr(1, current_.text.size() - 2));
            if (!decoded) return error("Invalid escape sequence");
            value = Value(std::string_view(*decoded));
            break;
        }
    }
    advance();
    return Expression{Literal{std::move(value)}};
}

Result<Expression> Parser::parse_identifier_expression() {
    std::string name(current_.text);
    advance();
    if (at(TokenKind::Dot)) {
        advance();
        auto property = expect_identifier("Expected property name");
        if (!property) return fail(property.error());
        return Expression{PropertyAccess{std::move(name), std::move(*property)}};
    }
    if (!at(TokenKind::LParen)) return Expression{Variable{std::move(name)}};
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    auto args = parse_expressions_until(TokenKind::RParen);
    if (!args) return fail(args.error());
    --nesting_;
    return Expression{FunctionCall{std::move(name), std::move(*args)}};
}

Result<Expression> Parser::parse_list_expression() {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    auto items = parse_expressions_until(TokenKind::RBracket);
    if (!items) return fail(items.error());
    --nesting_;
    return Expression{ListExpression{std::move(*items)}};
}

Result<std::vector<Expression>> Parser::parse_expressions_until(TokenKind close) {
    std::vector<Expression> expressions;
    if (!at(close)) {
        auto listed = parse_comma_separated(&Parser::parse_expression);
        if (!listed) return fail(listed.error());
        expressions = std::move(*listed);
    }
    if (auto ok = expect(close); !ok) return fail(ok.error());
    return expressions;
}

Result<Expression> Parser::parse_exists_expression() {
    if (auto ok = enter_nesting(); !ok) return fail(ok.error());
    advance();
    if (auto ok = expect(TokenKind::LBrace); !ok) return fail(ok.error());
    auto query = std::make_unique<QueryStatement>();
    query->span.start = current_.span.start;
    if (!at(TokenKind::Match) && !at(TokenKind::Optional)) {
        return error("EXISTS subquery requires at least one MATCH clause");
    }
    if (auto ok = parse_match_clauses(*query); !ok) return fail(ok.error());
    if (at(TokenKind::Where)) {
        advance();
        auto where = parse_expression();
        if (!where) return where;
        query->where = std::move(*where);
    }
    query->span.end = current_.span.end;
    if (auto ok = expect(TokenKind::RBrace); !ok) return fail(ok.error());
    --nesting_;
    return Expression{ExistsSubquery{std::move(query)}};
}

}  // namespace korvane::gql
