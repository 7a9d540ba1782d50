// Parser: recursive descent with two tokens of look-ahead, from query text to one Statement.
// Binary operators are read by precedence climbing over one table (expression_grammar.h).
// Stops at the first error, a syntax QueryError carrying the offending token's span and the
// whole query text. Clauses, patterns, labels and list items are read in loops; only nesting
// recurses, and it is bounded by depth, so no input can exhaust the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "gql/lexer.h"
#include "gql/syntax_tree.h"

namespace korvane::gql {

// Parentheses, NOT and sign prefixes, lists, maps, calls and subqueries may nest this deep.
inline constexpr size_t kMaxNesting = 256;
// Bound on the height of an expression tree (a + b + ... is as high as it is long), which
// later stages walk recursively. AND, OR and XOR chains are built balanced, so only other
// chains meet it by length.
inline constexpr size_t kMaxExpressionHeight = 1000;

struct BinaryRule;

inline constexpr std::string_view kNestedTooDeeply = "Query nested too deeply";
inline constexpr std::string_view kChainTooLong =
    "Query too long: a chain of more than 1000 operators";
static_assert(kMaxExpressionHeight == 1000, "kChainTooLong names the bound");

// Parses one statement; tokens left after it (but one ';') are a syntax error.
Result<Statement> parse_statement(std::string_view text);

class Parser {
public:
    // `text` must outlive the parser.
    explicit Parser(std::string_view text);
    Result<Statement> parse();

private:
    Result<Statement> parse_statement_body();
    Result<QueryStatement> parse_query_statement();
    Result<SingleQuery> parse_single_query();
    // The clause at the current token; an error when no clause starts here.
    Result<Clause> parse_clause();
    Result<MatchClause> parse_match_clause();
    Result<UnwindClause> parse_unwind_clause();
    Result<WithClause> parse_with_clause();
    Result<ReturnClause> parse_return_clause();
    Result<CreateClause> parse_create_clause();
    // parse_update_clause.cc
    Result<SetClause> parse_set_clause();
    Result<RemoveClause> parse_remove_clause();
    Result<DeleteClause> parse_delete_clause();
    Result<MergeClause> parse_merge_clause();
    Result<ForeachClause> parse_foreach_clause();
    Result<SetItem> parse_set_item();
    Result<SetItem> parse_remove_item();
    Result<std::vector<SetItem>> parse_set_items(bool removing);
    template <typename Clause>
    Result<Clause> parse_items_clause(bool removing);
    Result<std::string> parse_item_variable();
    Result<ProjectionBody> parse_projection_body();
    // item ("," item)*, each item read by `parse_item`.
    template <typename T>
    Result<std::vector<T>> parse_comma_separated(Result<T> (Parser::*parse_item)());
    Result<ReturnItem> parse_return_item();
    Result<OrderByItem> parse_order_item();
    Result<DeleteStatement> parse_delete();
    Result<CreateTypeStatement> parse_create_type();
    Result<std::vector<PropertyDefinition>> parse_property_definitions();

    Result<std::vector<Pattern>> parse_pattern_list();
    Result<Pattern> parse_pattern();
    Status parse_pattern_elements(Pattern& pattern);
    Result<NodePattern> parse_node_pattern();
    // {k: v, ...} or $map after a node or inside edge brackets.
    Status parse_pattern_properties(PropertyMap& map, std::optional<Expression>& parameter);
    Result<EdgePattern> parse_edge();
    Status parse_edge_brackets(EdgePattern& edge);
    Status parse_length_range(EdgePattern& edge);

    Result<Expression> parse_expression();
    // An expression of binary operators of `level` or tighter (expression_grammar.h).
    Result<Expression> parse_level(int level);
    // NOT or a sign before an operand, when `level` admits it.
    Result<Expression> parse_prefix(int level);
    // Binary operators after a left operand; one loop, so chains do not recurse.
    Result<Expression> parse_binary_chain(int level, Expression left);
    Result<Expression> parse_associative_chain(const BinaryRule& rule, Expression first,
                                               SourceSpan first_operator);
    Result<Expression> parse_postfix();
    Result<Expression> parse_atom();
    Result<Expression> parse_name_expression();
    Result<Expression> parse_function_call(std::string name, SourceSpan span);
    Result<Expression> parse_list_or_comprehension();
    Result<Expression> parse_map_literal();
    Result<Expression> parse_case();
    Result<Expression> parse_quantifier(QuantifierKind kind, SourceSpan span);
    Result<Expression> parse_reduce(SourceSpan span);
    Result<Expression> parse_map_projection(Expression base);
    Result<Expression> parse_exists_subquery(SourceSpan span);
    // parse_pattern_expression.cc
    // The condition after WHERE (consumed here), where patterns are predicates.
    Result<Expression> parse_where_condition();
    // A pattern with at least one edge, or nothing with the position unchanged.
    std::optional<Pattern> try_parse_edge_pattern();
    std::optional<Expression> try_parse_pattern_predicate();
    // After '[': a pattern comprehension up to its '|' projection, or nothing with the
    // position unchanged.
    std::optional<Result<Expression>> try_parse_pattern_comprehension(SourceSpan span);
    Result<Expression> parse_literal();
    Result<Expression> parse_integer(bool negative);
    // expression ("," expression)* up to `close`, or nothing before it; consumes `close`.
    Result<std::vector<Expression>> parse_expressions_until(TokenKind close);

    // A name after '.', ':', AS, or as a map key: an identifier or any keyword.
    Result<std::string> parse_symbolic_name(std::string_view message);
    // A variable name: an identifier (quoted or not).
    Result<std::string> parse_variable_name(std::string_view message);
    bool at_symbolic_name() const;

    bool at(TokenKind kind) const { return current_.kind == kind; }
    // At a name that can be a variable: an identifier, or a keyword that no clause starts
    // with and no expression continues with (NODE, EDGE, TYPE, LIKE).
    bool at_variable_name() const;
    const Token& peek();
    void advance();
    Status expect(TokenKind kind);
    std::unexpected<Error> error(std::string_view message) const;
    std::unexpected<Error> error_at(std::string_view message, SourceSpan span) const;
    // Counts one more nesting level; fails past the bound. `leave` undoes it.
    Status enter_nesting();
    void leave_nesting() { --nesting_; }
    // Fails when the expression has grown past the height bound.
    Status check_height(const Expression& e) const;
    // The same bound, met by a flat chain of operators rather than by nesting.
    Status check_chain_height(const Expression& e) const;
    std::string text_between(size_t start, size_t end) const;

    // Everything needed to rewind after a failed attempt.
    struct Position {
        Lexer lexer;
        Token current;
        std::optional<Token> next;
        size_t previous_end;
        size_t nesting;
    };
    Position position() const;
    void rewind(const Position& to);

    std::string_view source_;
    Lexer lexer_;
    Token current_;
    std::optional<Token> next_;
    size_t previous_end_ = 0;  // end offset of the last consumed token
    size_t nesting_ = 0;
    bool patterns_allowed_ = false;  // in a WHERE condition: a pattern is a predicate
    bool speculating_ = false;       // inside an attempt to read a pattern
};

}  // namespace korvane::gql
