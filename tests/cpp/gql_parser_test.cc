/*
 * Tests the GQL parser by feeding query text to parse_statement and checking either the statement
 * tree it builds or the syntax error it returns. Error tests compare the message, the error kind,
 * the span's start offset, the exact text the span covers and the rendered caret display. Success
 * tests walk a QueryStatement's parts and clauses through the clause and subquery_of helpers and
 * check literals, directions, precedence and subqueries. The last tests check limits: nesting
 * deeper than kMaxNesting is refused, long flat lists are accepted, long logical chains stay
 * shallow and other long operator chains are refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include <string>

#include "gql/parser.h"

namespace korvane::gql {
namespace {

// Returns the query error of a failed result. If the result succeeded or holds no query error, it
// returns a default-constructed QueryError instead. Callers can then read kind, message and span
// without a null check, and the EXPECTs compare against the default fields.
const QueryError& syntax_error_of(const Result<Statement>& result) {
    // Static, so the returned reference stays valid after the function returns.
    static const QueryError none{};
    if (result || !result.error().query_error()) return none;
    return *result.error().query_error();
}

// On failure this records a non-fatal failure showing the text and the rendered error, then
// returns an empty QueryStatement so the calling test can go on.
QueryStatement parse_query(std::string_view text) {
    auto result = parse_statement(text);
    EXPECT_TRUE(result) << text << ": " << (result ? "" : result.error().display());
    if (!result) return {};
    // std::get throws bad_variant_access if the text parsed as another statement kind; moving out
    // of the result avoids copying the tree.
    return std::move(std::get<QueryStatement>(*result));
}

// One failing query with its expected message and span. start is a byte offset into query, and
// offending is the substring from start to the span's end. An empty offending with start equal to
// the query's length means the error sits at end of input, e.g. "DELETE" has length 6, so start is
// 6.
struct ErrorCase {
    std::string_view query;
    std::string_view message;
    std::string_view offending;  // the text the span covers
    // Byte offset of the span's first character, compared directly with span->start.
    size_t start;
};

TEST(Parser, EveryMessageWithTheSpanItPointsAt) {
    // Messages such as "Expected LParen" or "Expected As" name the token kind the parser wanted.
    // "MATCH (n)" fails at offset 9, its full length, because the missing final clause is reported
    // at end of input rather than on the last token.
    const ErrorCase cases[] = {
        {"FOO", "Expected a clause (MATCH, OPTIONAL MATCH, UNWIND, WITH, RETURN, CREATE, INSERT)",
         "FOO", 0},
        {"MATCH (n)", "Query cannot conclude with a reading clause or WITH (must be RETURN or an "
                      "update clause)", "", 9},
        {"EXPLAIN RETURN 1", "EXPLAIN is not supported", "EXPLAIN", 0},
        {"MATCH (n) CALL f() RETURN n", "CALL is not supported", "CALL", 10},
        {"MATCH (n) SET n.x.y = 1", "Only a property of a variable can be set", ".", 17},
        {"MATCH (n) REMOVE n RETURN n", "Expected '.' or ':' after the variable in REMOVE",
         "RETURN", 19},
        {"MERGE (n) ON DELETE SET n.x = 1", "Expected CREATE or MATCH after ON", "DELETE", 13},
        {"MATCH (n) FOREACH (x IN [1] | RETURN x)",
         "Expected an updating clause (CREATE, MERGE, SET, REMOVE, DELETE, FOREACH)", "RETURN", 30},
        {"DELETE", "Expected variable name", "", 6},
        {"DELETE a,", "Expected variable name", "", 9},
        {"MATCH (n) RETURN n AS", "Expected alias name", "", 21},
        {"MATCH (a)-[:]->(b) RETURN a", "Expected edge type", "]", 12},
        {"MATCH (a)-(b) RETURN a", "Expected -> or - after edge pattern", "(", 10},
        {"MATCH (a)-[r]>(b) RETURN a", "Expected -> or - after edge pattern", ">", 13},
        {"MATCH (n:) RETURN n", "Expected label name", ")", 9},
        {"MATCH (n:1) RETURN n", "Expected label name", "1", 9},
        {"MATCH (n {a: 1,}) RETURN n", "Expected property name", "}", 15},
        {"MATCH (n) RETURN n.", "Expected property name", "", 19},
        {"CREATE NODE TYPE P (1 INT64)", "Expected property name", "1", 20},
        {"CREATE NODE TYPE end", "Expected type name", "end", 17},
        {"CREATE NODE TYPE P (x 1)", "Expected type name", "1", 22},
        {"CREATE NODE TYPE P (x INT64 NOT 1)", "Expected NULL after NOT", "1", 32},
        {"MATCH (n) WHERE EXISTS { RETURN 1 } RETURN n",
         "EXISTS subquery requires at least one MATCH clause", "RETURN", 25},
        {"MATCH (n) RETURN 9223372036854775808", "Integer literal is too large",
         "9223372036854775808", 17},
        {"MATCH (n) RETURN f(*, 1)", "Expected expression", "*", 19},
        {"MATCH (n) WHERE n.x = CASE RETURN n", "Expected expression", "RETURN", 27},
        {"MATCH (n) RETURN 'a' || 'b'", "Unexpected token after end of query", "||", 21},
        {"MATCH (n) WHERE n.x STARTS 'a' RETURN n", "Expected a clause", "STARTS", 20},
        {"MATCH n RETURN n", "Expected LParen", "n", 6},
        {"MATCH (n RETURN n", "Expected RParen", "RETURN", 9},
        {"MATCH (a)-[r RETURN a", "Expected RBracket", "RETURN", 13},
        {"MATCH (n {a 1}) RETURN n", "Expected Colon", "1", 12},
        {"MATCH (n) RETURN n ORDER n", "Expected By", "n", 25},
        {"CREATE NODE P", "Expected Type", "P", 12},
        {"MATCH (n) RETURN n LIMIT 5 SKIP 2", "Unexpected token after end of query", "SKIP", 27},
        {"MATCH (n) RETURN n;;", "Unexpected token after end of query", ";", 19},
        {"MATCH (n) RETURN 'a\\q'", "Invalid escape sequence", "'a\\q'", 17},
        {"MATCH (n) RETURN 'bad\\u12'", "Invalid escape sequence", "'bad\\u12'", 17},
        {"MATCH (n) RETURN \"open", "Expected expression", "\"open", 17},
        {"UNWIND [1] x RETURN x", "Expected As", "x", 11},
        {"MATCH (a)-[*1..x]->(b) RETURN a", "Expected RBracket", "x", 15},
    };
    for (const auto& c : cases) {
        auto result = parse_statement(c.query);
        ASSERT_FALSE(result) << c.query;
        const auto& error = syntax_error_of(result);
        EXPECT_EQ(error.kind, QueryErrorKind::Syntax) << c.query;
        EXPECT_EQ(error.message, c.message) << c.query;
        // Every syntax error here must carry a span; ASSERT stops this iteration before span is
        // dereferenced.
        ASSERT_TRUE(error.span) << c.query;
        EXPECT_EQ(error.span->start, c.start) << c.query;
        // substr(start, end - start) recovers the covered text, e.g. "MATCH (n) CALL f() RETURN n"
        // has start 10 and length 4, giving "CALL".
        EXPECT_EQ(c.query.substr(error.span->start, error.span->end - error.span->start),
                  c.offending)
            << c.query;
        // The error keeps a copy of the whole query text, which display() uses to print the
        // offending line.
        EXPECT_EQ(error.source, std::string(c.query));
    }
}

TEST(Parser, ErrorsRenderWithACaretUnderTheOffendingToken) {
    // The misspelt RTURN starts after two spaces on the second line, so the header reads query:2:3
    // and five carets cover its five characters.
    auto result = parse_statement("MATCH (n)\n  RTURN n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "Query error: syntax error: Expected a clause\n"
              "  --> query:2:3\n"
              "   |\n"
              " 2 |   RTURN n\n"
              "   |   ^^^^^");
    // At the end of the text the caret run is empty.
    result = parse_statement("MATCH (n) RETURN n.");
    ASSERT_FALSE(result);
    // The inner query_error()->display() lacks the "Query error: " prefix the outer error adds.
    // The 19-character text fails at offset 19, which is column 20.
    EXPECT_EQ(result.error().query_error()->display(),
              "syntax error: Expected property name\n"
              "  --> query:1:20\n"
              "   |\n"
              " 1 | MATCH (n) RETURN n.\n"
              "   |                    ");
}

// Returns the i-th clause of the first part as C. at() throws out_of_range on a bad index and
// std::get throws on a different clause kind, so a wrong shape fails the test with an exception.
template <typename C>
const C& clause(const QueryStatement& q, size_t i) {
    return std::get<C>(q.parts.at(0).clauses.at(i));
}

TEST(Parser, QueryClausesAndModifiers) {
    auto q = parse_query(
        "MATCH (n:Person {name: 'Al', age: 3}) RETURN n.name AS who ORDER BY who DESC, n ASC "
        "SKIP 1 LIMIT 2");
    // Only MATCH and RETURN count as clauses; ORDER BY, SKIP and LIMIT are stored on the return
    // body.
    ASSERT_EQ(q.parts[0].clauses.size(), 2u);
    const auto& node = clause<MatchClause>(q, 0).patterns[0].start;
    EXPECT_EQ(node.variable, "n");
    EXPECT_EQ(node.labels, std::vector<std::string>{"Person"});
    ASSERT_EQ(node.properties.size(), 2u);
    EXPECT_EQ(std::get<Literal>(node.properties[0].second.node).value, Value("Al"));
    const auto& ret = clause<ReturnClause>(q, 1).body;
    ASSERT_EQ(ret.items.size(), 1u);
    EXPECT_EQ(ret.items[0].alias, "who");
    // text keeps the item's source text as written, while alias holds the AS name.
    EXPECT_EQ(ret.items[0].text, "n.name");
    ASSERT_EQ(ret.order_by.size(), 2u);
    EXPECT_TRUE(ret.order_by[0].descending);
    EXPECT_FALSE(ret.order_by[1].descending);
    // SKIP and LIMIT are held as optional expressions, here integer literals.
    EXPECT_EQ(std::get<Literal>(ret.skip->node).value, Value(1));
    EXPECT_EQ(std::get<Literal>(ret.limit->node).value, Value(2));
}

TEST(Parser, AStatementIsAListOfClauses) {
    auto q = parse_query("match (a) with distinct a where a.x > 1 match (b) optional match (c) "
                         "unwind [1] as x create (d)-[:R]->(b) return b union all return 1 as b");
    const auto& clauses = q.parts[0].clauses;
    // The first part's seven clauses are match, with (its WHERE belongs to it), match, optional
    // match, unwind, create and return; the UNION ALL starts a second part.
    ASSERT_EQ(clauses.size(), 7u);
    EXPECT_TRUE(clause<WithClause>(q, 1).body.distinct);
    EXPECT_TRUE(clause<WithClause>(q, 1).where);
    EXPECT_TRUE(clause<MatchClause>(q, 3).optional);
    EXPECT_EQ(clause<UnwindClause>(q, 4).variable, "x");
    EXPECT_EQ(clause<CreateClause>(q, 5).patterns[0].edges.size(), 1u);
    ASSERT_EQ(q.parts.size(), 2u);
    // union_all holds one flag per union between consecutive parts, true for UNION ALL.
    EXPECT_EQ(q.union_all, std::vector<bool>{true});
    // Clause spans: from the clause's first token to the end of its last.
    EXPECT_EQ(clause<MatchClause>(q, 0).span.start, 0u);
    // "match (a)" is nine characters, so the span ends at 9 and excludes the following space.
    EXPECT_EQ(clause<MatchClause>(q, 0).span.end, 9u);
    // These must parse: single terminal clauses, INSERT, a trailing semicolon, and line and block
    // comments.
    for (std::string_view text : {"RETURN 1", "WITH 1 AS x RETURN x", "UNWIND [1] AS x RETURN x",
                                  "OPTIONAL MATCH (n) RETURN n", "INSERT (n)", "CREATE (n);",
                                  "// comment\nRETURN /* inline */ 1"}) {
        EXPECT_TRUE(parse_statement(text)) << text;
    }
}

TEST(Parser, PathDirections) {
    // The seven edges are written as -[..]->, <-, --, -[]-, <-[:X]-, --> and <--, matching the
    // expected directions in order.
    auto q = parse_query("MATCH (a)-[r:KNOWS|LIKES]->(b)<-(c)--(d)-[]-(e)<-[:X]-(f)-->(g)<--(h) "
                         "RETURN a");
    const auto& path = clause<MatchClause>(q, 0).patterns[0];
    ASSERT_EQ(path.edges.size(), 7u);
    EXPECT_EQ(path.edges[0].variable, "r");
    EXPECT_EQ(path.edges[0].types, (std::vector<std::string>{"KNOWS", "LIKES"}));
    const EdgeDirection expected[] = {EdgeDirection::Outgoing, EdgeDirection::Incoming,
                                      EdgeDirection::Undirected, EdgeDirection::Undirected,
                                      EdgeDirection::Incoming, EdgeDirection::Outgoing,
                                      EdgeDirection::Incoming};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(path.edges[i].direction, expected[i]) << i;
    EXPECT_EQ(path.edges[4].types, std::vector<std::string>{"X"});
    EXPECT_EQ(path.edges[4].target.variable, "f");
}

TEST(Parser, ExpressionPrecedence) {
    // NOT binds looser than comparison: NOT (n.x = 2).
    auto q = parse_query("MATCH (n) WHERE n.age > 1 AND NOT n.x = 2 RETURN -2 * 3 + 1");
    // AND sits at the top of the WHERE tree, so it binds looser than both NOT and the comparison.
    const auto& conj = std::get<BinaryExpression>(clause<MatchClause>(q, 0).where->node);
    EXPECT_EQ(conj.op, BinaryOperator::And);
    const auto& negation = std::get<UnaryExpression>(conj.right->node);
    EXPECT_EQ(negation.op, UnaryOperator::Not);
    EXPECT_EQ(std::get<BinaryExpression>(negation.operand->node).op, BinaryOperator::Eq);
    const auto& ret = clause<ReturnClause>(q, 1).body;
    const auto& sum = std::get<BinaryExpression>(ret.items[0].expression.node);
    EXPECT_EQ(sum.op, BinaryOperator::Add);
    const auto& product = std::get<BinaryExpression>(sum.left->node);
    EXPECT_EQ(product.op, BinaryOperator::Mul);
    // -2 is a single literal rather than a negation of 2, so the tree is (-2 * 3) + 1.
    EXPECT_EQ(std::get<Literal>(product.left->node).value, Value(-2));
}

TEST(Parser, LiteralsAndEscapes) {
    // Raw strings pass the backslashes through unchanged, so the parser, not the C++ compiler,
    // handles each escape.
    auto q = parse_query(R"(MATCH (n) RETURN 'a\'b', "q\"\\", 'x\ny', '\u00e9\t', 1.5, .5, $p, )"
                         R"(null, true, FALSE, [1, [2]], f(), g(1, 2), 0x1F, 0o17, 1e3, )"
                         R"(-9223372036854775808)");
    const auto& items = clause<ReturnClause>(q, 1).body.items;
    auto literal = [&](size_t i) { return std::get<Literal>(items[i].expression.node).value; };
    EXPECT_EQ(literal(0), Value("a'b"));
    EXPECT_EQ(literal(1), Value("q\"\\"));
    EXPECT_EQ(literal(2), Value("x\ny"));
    EXPECT_EQ(literal(3), Value("\xC3\xA9\t"));
    EXPECT_EQ(literal(4), Value(1.5));
    EXPECT_EQ(literal(5), Value(0.5));
    EXPECT_EQ(std::get<Parameter>(items[6].expression.node).name, "p");
    EXPECT_TRUE(literal(7).is_null());
    EXPECT_EQ(literal(8), Value(true));
    EXPECT_EQ(literal(9), Value(false));
    EXPECT_EQ(std::get<ListExpression>(items[10].expression.node).items.size(), 2u);
    EXPECT_TRUE(std::get<FunctionCall>(items[11].expression.node).args.empty());
    EXPECT_EQ(std::get<FunctionCall>(items[12].expression.node).args.size(), 2u);
    // 0x and 0o prefixes give hexadecimal and octal integers: 0x1F is 31 and 0o17 is 15.
    EXPECT_EQ(literal(13), Value(31));
    EXPECT_EQ(literal(14), Value(15));
    // An exponent makes the literal a float even without a decimal point: 1e3 becomes 1000.0.
    EXPECT_EQ(literal(15), Value(1000.0));
    // The minimum int64 is accepted with its minus sign, while the same digits alone overflow. The
    // sign therefore joins the literal before the range check.
    EXPECT_EQ(literal(16), Value(std::numeric_limits<int64_t>::min()));
    EXPECT_FALSE(parse_statement("RETURN 9223372036854775808"));
}

TEST(Parser, KeywordsAreNamesWhereANameIsExpected) {
    // End, TYPE, limit and order are accepted as a label, an edge type, an alias and a map key.
    // Backticks quote a name containing a space.
    auto q = parse_query("MATCH (n:End)-[:TYPE]->(`a b`) RETURN n.type AS limit, {order: 1}");
    const auto& path = clause<MatchClause>(q, 0).patterns[0];
    EXPECT_EQ(path.start.labels, std::vector<std::string>{"End"});
    EXPECT_EQ(path.edges[0].types, std::vector<std::string>{"TYPE"});
    EXPECT_EQ(path.edges[0].target.variable, "a b");
    EXPECT_EQ(clause<ReturnClause>(q, 1).body.items[0].alias, "limit");
}

TEST(Parser, OtherStatements) {
    auto del = parse_statement("DELETE a, b");
    ASSERT_TRUE(del);
    // DELETE standing alone is parsed as a DeleteStatement with its variables in written order.
    EXPECT_EQ(std::get<DeleteStatement>(*del).variables, (std::vector<std::string>{"a", "b"}));
    auto create = parse_statement("CREATE NODE TYPE Person (name STRING NOT NULL, age INT64)");
    ASSERT_TRUE(create);
    const auto& type = std::get<CreateTypeStatement>(*create);
    ASSERT_EQ(type.properties.size(), 2u);
    // NOT NULL makes a property non-nullable; properties without it are nullable.
    EXPECT_FALSE(type.properties[0].nullable);
    EXPECT_TRUE(type.properties[1].nullable);
    EXPECT_EQ(type.properties[1].data_type, "INT64");
    // An edge type may have an empty property list or none at all.
    EXPECT_TRUE(parse_statement("CREATE EDGE TYPE R ()"));
    EXPECT_TRUE(parse_statement("CREATE EDGE TYPE R"));
}

TEST(Parser, UnsupportedClausesSayWhichOne) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"MATCH (n) CALL f()", "CALL is not supported"},
        {"EXPLAIN MATCH (n) RETURN n", "EXPLAIN is not supported"},
        {"MATCH (n)", "Query cannot conclude with a reading clause or WITH (must be RETURN or "
                      "an update clause)"},
    };
    for (auto [text, message] : cases) {
        auto result = parse_statement(text);
        ASSERT_FALSE(result) << text;
        // query_error() is dereferenced without a check; ASSERT_FALSE above has confirmed the
        // parse failed.
        EXPECT_EQ(result.error().query_error()->message, message) << text;
    }
}

TEST(Parser, NestingIsBounded) {
    // Builds a RETURN of 1 wrapped depth times, e.g. depth 2 with "f(" gives "MATCH (n) RETURN
    // f(f(1))".
    auto nested = [](size_t depth, std::string_view open, std::string_view close) {
        std::string text = "MATCH (n) RETURN ";
        for (size_t i = 0; i < depth; ++i) text += open;
        text += "1";
        for (size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    const std::pair<std::string_view, std::string_view> forms[] = {
        {"(", ")"}, {"[", "]"}, {"NOT ", ""}, {"- ", ""}, {"f(", ")"}};
    for (auto [open, close] : forms) {
        // Exactly kMaxNesting levels parse and one more is refused, for each bracket, prefix and
        // call form.
        EXPECT_TRUE(parse_statement(nested(kMaxNesting, open, close))) << open;
        auto deep = parse_statement(nested(kMaxNesting + 1, open, close));
        ASSERT_FALSE(deep) << open;
        EXPECT_EQ(deep.error().query_error()->message, "Query nested too deeply");
    }
    std::string exists = "MATCH (n) WHERE ";
    // Opens kMaxNesting + 1 EXISTS blocks and never closes them. The depth error must therefore
    // come before the end of input is reached.
    for (size_t i = 0; i <= kMaxNesting; ++i) exists += "EXISTS { MATCH (n) WHERE ";
    auto deep = parse_statement(exists);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().query_error()->message, "Query nested too deeply");
    // Long flat lists of patterns, labels and clauses are not nesting.
    std::string flat = "INSERT (n0)";
    // Ten thousand patterns in one INSERT are siblings, not nesting, so the depth bound must not
    // reject them.
    for (size_t i = 1; i < 10000; ++i) flat += ", (n" + std::to_string(i) + ":L {x: 1})";
    EXPECT_TRUE(parse_statement(flat));
    std::string labels = "MATCH (n";
    // A hundred thousand labels on a single node must likewise parse.
    for (size_t i = 0; i < 100000; ++i) labels += ":L" + std::to_string(i);
    EXPECT_TRUE(parse_statement(labels + ") RETURN n"));
}

}  // namespace
}  // namespace korvane::gql

namespace korvane::gql {
namespace {

// Returns the ExistsSubquery held by the expression, or nullptr if it holds any other kind of
// node.
const ExistsSubquery* subquery_of(const Expression& e) {
    return std::get_if<ExistsSubquery>(&e.node);
}

TEST(Parser, PatternsInsideExpressions) {
    // In WHERE a parenthesis opening a pattern with an edge is a predicate; otherwise it
    // groups an expression.
    auto q = parse_query("MATCH (n) WHERE (n)-[:R]->() AND (n.x) > 1 RETURN n");
    const auto& conj = std::get<BinaryExpression>(clause<MatchClause>(q, 0).where->node);
    ASSERT_TRUE(subquery_of(*conj.left));
    EXPECT_EQ(subquery_of(*conj.left)->form, SubqueryForm::Predicate);
    EXPECT_EQ(std::get<BinaryExpression>(conj.right->node).op, BinaryOperator::Gt);
    // A pattern comprehension is a MATCH with its WHERE and a RETURN of its projection; a
    // bracketed value or comparison stays a list.
    q = parse_query("MATCH (n) RETURN [p = (n)-->(m) WHERE m.x > 1 | m.name], [(n)], [x = (n)]");
    const auto& items = clause<ReturnClause>(q, 1).body.items;
    const auto* comprehension = subquery_of(items[0].expression);
    ASSERT_TRUE(comprehension);
    EXPECT_EQ(comprehension->form, SubqueryForm::List);
    // The comprehension becomes two clauses: a MATCH carrying the path variable and WHERE, then a
    // RETURN of the projection.
    ASSERT_EQ(comprehension->query->clauses.size(), 2u);
    const auto& match = std::get<MatchClause>(comprehension->query->clauses[0]);
    EXPECT_EQ(match.patterns[0].path_variable, "p");
    EXPECT_TRUE(match.where);
    EXPECT_EQ(std::get<ReturnClause>(comprehension->query->clauses[1]).body.items[0].text,
              "m.name");
    EXPECT_TRUE(std::holds_alternative<ListExpression>(items[1].expression.node));
    EXPECT_TRUE(std::holds_alternative<ListExpression>(items[2].expression.node));
    // EXISTS takes reading clauses after its MATCH, up to a RETURN.
    q = parse_query("MATCH (n) WHERE EXISTS { MATCH (n)-->(m) WITH m WHERE m.x = 1 RETURN m } "
                    "RETURN n");
    // The subquery keeps three clauses: MATCH, WITH with its WHERE, and RETURN.
    EXPECT_EQ(subquery_of(*clause<MatchClause>(q, 0).where)->query->clauses.size(), 3u);
    // Outside WHERE a pattern is no expression.
    EXPECT_FALSE(parse_statement("MATCH (n) RETURN (n)-->()"));
}

TEST(Parser, PatternAttemptsStayLinear) {
    // Every '(' in a WHERE may open a pattern; one nested in a node's property map is read
    // once, so this nesting parses instead of being retried at every level.
    std::string text = "MATCH (n) WHERE ";
    // Builds 100 levels of "(a {k: ", each closed by "})".
    for (int i = 0; i < 100; ++i) text += "(a {k: ";
    text += "1";
    for (int i = 0; i < 100; ++i) text += "})";
    EXPECT_TRUE(parse_statement(text + " = 1 RETURN n"));
}

// The height of the first RETURN item's expression.
uint32_t returned_height(const Result<Statement>& statement) {
    // Takes the last clause of the first part as the RETURN; the queries passed here end with one.
    const auto& query = std::get<QueryStatement>(*statement);
    const auto& ret = std::get<ReturnClause>(query.parts.front().clauses.back());
    return ret.body.items.front().expression.height;
}

TEST(Parser, LogicalChainsOfAnyLengthAreShallow) {
    for (std::string_view op : {" OR ", " AND ", " XOR "}) {
        std::string text = "MATCH (n) RETURN n.x = 0";
        // Joins 100000 comparisons with a single logical operator, giving 99999 operators.
        for (size_t i = 1; i < 100000; ++i) text += std::string(op) + "n.x = " + std::to_string(i);
        auto chain = parse_statement(text);
        ASSERT_TRUE(chain) << op;
        // The height stays at most 25, where a chain built one operator at a time would be about
        // 100000 deep. Long chains of a single logical operator are therefore rebalanced.
        EXPECT_LE(returned_height(chain), 25u) << op;
    }
    // A short chain keeps the grouping as written: ((a OR b) OR c).
    auto written = parse_statement("RETURN a OR b OR c");
    ASSERT_TRUE(written);
    const auto& ret = std::get<ReturnClause>(
        std::get<QueryStatement>(*written).parts.front().clauses.back());
    const auto& top = std::get<BinaryExpression>(ret.body.items.front().expression.node);
    // The left child is the inner OR and the right is c, so a short chain stays left-grouped.
    EXPECT_TRUE(std::holds_alternative<BinaryExpression>(top.left->node));
    EXPECT_TRUE(std::holds_alternative<Variable>(top.right->node));
}

TEST(Parser, OtherChainsPastTheBoundAreTooLong) {
    // The units cover addition, multiplication, comparison, IS NULL, property access and indexing,
    // none of which is rebalanced.
    const std::string_view units[] = {" + 1", " * 1", " < 1", " IS NULL", ".x", "[0]"};
    for (std::string_view unit : units) {
        auto chain = [&](size_t length) {
            std::string text = "MATCH (n) RETURN n";
            for (size_t i = 0; i < length; ++i) text += unit;
            return parse_statement(text);
        };
        // 400 repetitions parse. 100000 are refused with the chain-length message rather than a
        // nesting error.
        EXPECT_TRUE(chain(400)) << unit;
        auto refused = chain(100000);
        ASSERT_FALSE(refused) << unit;
        EXPECT_EQ(refused.error().query_error()->message,
                  "Query too long: a chain of more than 1000 operators")
            << unit;
    }
}

}  // namespace
}  // namespace korvane::gql
