// Parser: recursive descent with one token of look-ahead, from GQL text to one Statement.
// Stops at the first error, a syntax QueryError carrying the offending token's span and the
// whole query text. Recursion is bounded, so no input can exhaust the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"
#include "gql/lexer.h"
#include "gql/syntax_tree.h"

namespace korvane::gql {

// Parentheses, NOT and minus prefixes, lists, function calls and EXISTS may nest this deep.
inline constexpr size_t kMaxNesting = 256;
// Bound on the height of operator chains (a + b + ...) and on the pattern elements and
// clauses of one query, which later stages walk recursively.
inline constexpr size_t kMaxChainLength = 1024;

inline constexpr std::string_view kNestedTooDeeply = "Query nested too deeply";

// Parses one statement; tokens left after it are a syntax error.
Result<Statement> parse_statement(std::string_view text);

class Parser {
public:
    // `text` must outlive the parser.
    explicit Parser(std::string_view text);
    Result<Statement> parse();

private:
    Result<Statement> parse_statement_body();
    Result<QueryStatement> parse_query_statement();
    Result<QueryStatement> parse_exists_body();
    Status parse_match_clauses(QueryStatement& query);
    Result<MatchClause> parse_match_clause();
    Result<WithClause> parse_with_clause();
    Result<ReturnClause> parse_return_clause();
    Result<std::vector<ReturnItem>> parse_return_items();
    // item ("," item)*, each item read by `parse_item`.
    template <typename T>
    Result<std::vector<T>> parse_comma_separated(Result<T> (Parser::*parse_item)());
    Result<ReturnItem> parse_return_item();
    Result<OrderByItem> parse_order_item();
    Result<InsertStatement> parse_insert();
    Result<DeleteStatement> parse_delete();
    Result<CreateTypeStatement> parse_create_type();
    Result<std::vector<PropertyDefinition>> parse_property_definitions();
    Result<std::vector<Pattern>> parse_pattern_list();
    Result<Pattern> parse_pattern();
    Result<NodePattern> parse_node_pattern();
    Status parse_property_map(NodePattern& node);
    Result<EdgePattern> parse_edge();
    Status parse_edge_brackets(EdgePattern& edge);

    Result<Expression> parse_expression();
    Result<Expression> parse_and_expression();
    Result<Expression> parse_comparison_expression();
    Result<Expression> parse_additive_expression();
    Result<Expression> parse_multiplicative_expression();
    Result<Expression> parse_unary_expression();
    Result<Expression> parse_primary_expression();
    Result<Expression> parse_identifier_expression();
    Result<Expression> parse_list_expression();
    // expression ("," expression)* up to `close`, or nothing before it; consumes `close`.
    Result<std::vector<Expression>> parse_expressions_until(TokenKind close);
    Result<Expression> parse_exists_expression();
    Result<Expression> parse_literal();

    bool at(TokenKind kind) const { return current_.kind == kind; }
    void advance() { current_ = lexer_.next_token(); }
    Status expect(TokenKind kind);
    // Consumes an identifier token and returns its text, or fails with `message`.
    Result<std::string> expect_identifier(std::string_view message);
    std::unexpected<Error> error(std::string_view message) const;
    // Counts one more nesting level or chain element; fails past the bounds.
    Status enter_nesting();
    Status count_element();

    std::string_view source_;
    Lexer lexer_;
    Token current_;
    size_t nesting_ = 0;
    size_t elements_ = 0;
};

}  // namespace korvane::gql
