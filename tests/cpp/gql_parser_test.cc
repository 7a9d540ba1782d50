#include <gtest/gtest.h>

#include <string>

#include "gql/parser.h"

namespace korvane::gql {
namespace {

const QueryError& syntax_error_of(const Result<Statement>& result) {
    static const QueryError none{};
    if (result || !result.error().query_error()) return none;
    return *result.error().query_error();
}

QueryStatement parse_query(std::string_view text) {
    auto result = parse_statement(text);
    EXPECT_TRUE(result) << text << ": " << (result ? "" : result.error().display());
    if (!result) return {};
    return std::move(std::get<QueryStatement>(*result));
}

struct ErrorCase {
    std::string_view query;
    std::string_view message;
    std::string_view offending;  // the text the span covers
    size_t start;
};

TEST(Parser, EveryMessageWithTheSpanItPointsAt) {
    const ErrorCase cases[] = {
        {"OPTIONAL MATCH (n) RETURN n", "Expected MATCH, INSERT, DELETE, or CREATE", "OPTIONAL", 0},
        {"RETURN 1", "Expected MATCH, INSERT, DELETE, or CREATE", "RETURN", 0},
        {"DETACH DELETE n", "Expected MATCH, INSERT, DELETE, or CREATE", "DETACH", 0},
        {"MATCH (n) DELETE n", "Expected RETURN", "DELETE", 10},
        {"MATCH (n) WHERE 1 < 2 < 3 RETURN n", "Expected RETURN", "<", 22},
        {"MATCH (a) WITH a MATCH (b) WHERE b.x = 1 RETURN b", "Expected RETURN", "WHERE", 27},
        {"MATCH (n) SET n.x = 1 RETURN n", "Expected RETURN", "SET", 10},
        {"DELETE", "Expected variable name", "", 6},
        {"DELETE a,", "Expected variable name", "", 9},
        {"MATCH (n) RETURN n AS", "Expected alias name", "", 21},
        {"MATCH (a)-[:]->(b) RETURN a", "Expected edge type", "]", 12},
        {"MATCH (a)-(b) RETURN a", "Expected -> or - after edge pattern", "(", 10},
        {"MATCH (a)-[r]>(b) RETURN a", "Expected -> or - after edge pattern", ">", 13},
        {"MATCH (n:) RETURN n", "Expected label name", ")", 9},
        {"MATCH (n:set) RETURN n", "Expected label name", "set", 9},
        {"MATCH (n {a: 1,}) RETURN n", "Expected property name", "}", 15},
        {"MATCH (n) RETURN n.", "Expected property name", "", 19},
        {"CREATE NODE TYPE P (1 INT64)", "Expected property name", "1", 20},
        {"CREATE NODE TYPE end", "Expected type name", "end", 17},
        {"CREATE NODE TYPE P (x 1)", "Expected type name", "1", 22},
        {"CREATE (n:Person)", "Expected NODE or EDGE", "(", 7},
        {"CREATE NODE TYPE P (x INT64 NOT 1)", "Expected NULL after NOT", "1", 32},
        {"MATCH (n) WHERE EXISTS { RETURN 1 } RETURN n",
         "EXISTS subquery requires at least one MATCH clause", "RETURN", 25},
        {"MATCH (n) RETURN 9223372036854775808", "Invalid integer", "9223372036854775808", 17},
        {"MATCH (n) RETURN count(*)", "Expected expression", "*", 23},
        {"MATCH (n) WHERE n.x = CASE RETURN n", "Expected expression", "CASE", 22},
        {"MATCH (n) RETURN 'a' || 'b'", "Unexpected token after end of query", "||", 21},
        {"MATCH (n) WHERE n.x IN [1] RETURN n", "Expected RETURN", "IN", 20},
        {"MATCH n RETURN n", "Expected LParen", "n", 6},
        {"MATCH (n RETURN n", "Expected RParen", "RETURN", 9},
        {"MATCH (a)-[r RETURN a", "Expected RBracket", "RETURN", 13},
        {"MATCH (n {a 1}) RETURN n", "Expected Colon", "1", 12},
        {"MATCH (n) RETURN n ORDER n", "Expected By", "n", 25},
        {"CREATE NODE P", "Expected Type", "P", 12},
        {"MATCH (n) RETURN n LIMIT 5 SKIP 2", "Unexpected token after end of query", "SKIP", 27},
        {"MATCH (n) RETURN n;", "Unexpected token after end of query", ";", 18},
        {"MATCH (n) RETURN 'a\\q'", "Invalid escape sequence", "'a\\q'", 17},
        {"MATCH (n) RETURN 'bad\\u12'", "Invalid escape sequence", "'bad\\u12'", 17},
        {"MATCH (n) RETURN \"open", "Expected expression", "\"open", 17},
        {"MATCH (n) UNWIND [1] AS x RETURN x", "Expected RETURN", "UNWIND", 10},
        {"MERGE (n) RETURN n", "Expected MATCH, INSERT, DELETE, or CREATE", "MERGE", 0},
        {"MATCH (n) REMOVE n.x RETURN n", "Expected RETURN", "REMOVE", 10},
        {"MATCH (a)-[*1..2]->(b) RETURN a", "Expected RBracket", "*", 11},
    };
    for (const auto& c : cases) {
        auto result = parse_statement(c.query);
        ASSERT_FALSE(result) << c.query;
        const auto& error = syntax_error_of(result);
        EXPECT_EQ(error.kind, QueryErrorKind::Syntax) << c.query;
        EXPECT_EQ(error.message, c.message) << c.query;
        ASSERT_TRUE(error.span) << c.query;
        EXPECT_EQ(error.span->start, c.start) << c.query;
        EXPECT_EQ(c.query.substr(error.span->start, error.span->end - error.span->start),
                  c.offending)
            << c.query;
        EXPECT_EQ(error.source, std::string(c.query));
    }
}

TEST(Parser, ErrorsRenderWithACaretUnderTheOffendingToken) {
    auto result = parse_statement("MATCH (n)\n  RTURN n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "Query error: syntax error: Expected RETURN\n"
              "  --> query:2:3\n"
              "   |\n"
              " 2 |   RTURN n\n"
              "   |   ^^^^^");
    // At the end of the text the caret run is empty.
    result = parse_statement("MATCH (n) RETURN n.");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().query_error()->display(),
              "syntax error: Expected property name\n"
              "  --> query:1:20\n"
              "   |\n"
              " 1 | MATCH (n) RETURN n.\n"
              "   |                    ");
}

TEST(Parser, QueryClausesAndModifiers) {
    auto q = parse_query(
        "MATCH (n:Person {name: 'Al', age: 3}) RETURN n.name AS who ORDER BY who DESC, n ASC "
        "SKIP 1 LIMIT 2");
    ASSERT_EQ(q.match_clauses.size(), 1u);
    const auto& node = q.match_clauses[0].patterns[0].start;
    EXPECT_EQ(node.variable, "n");
    EXPECT_EQ(node.labels, std::vector<std::string>{"Person"});
    ASSERT_EQ(node.properties.size(), 2u);
    EXPECT_EQ(std::get<Literal>(node.properties[0].second.node).value, Value("Al"));
    ASSERT_EQ(q.return_clause.items.size(), 1u);
    EXPECT_EQ(q.return_clause.items[0].alias, "who");
    ASSERT_EQ(q.return_clause.order_by.size(), 2u);
    EXPECT_TRUE(q.return_clause.order_by[0].descending);
    EXPECT_FALSE(q.return_clause.order_by[1].descending);
    EXPECT_EQ(std::get<Literal>(q.return_clause.skip->node).value, Value(1));
    EXPECT_EQ(std::get<Literal>(q.return_clause.limit->node).value, Value(2));
}

TEST(Parser, WithSplitsMatchClauses) {
    auto q = parse_query("match (a) with distinct a where a.x > 1 match (b) optional match (c) "
                         "return b");
    ASSERT_EQ(q.match_clauses.size(), 3u);
    ASSERT_EQ(q.with_clauses.size(), 1u);
    EXPECT_TRUE(q.with_clauses[0].distinct);
    EXPECT_TRUE(q.with_clauses[0].where);
    EXPECT_EQ(q.with_clauses[0].next_match, 1u);
    EXPECT_TRUE(q.match_clauses[2].optional);
    // Clause spans: from the clause's first token to the end of the token after it.
    EXPECT_EQ(q.match_clauses[0].span.start, 0u);
    EXPECT_EQ(q.match_clauses[0].span.end, 14u);
}

TEST(Parser, PathDirections) {
    auto q = parse_query("MATCH (a)-[r:KNOWS:LIKES]->(b)<-(c)--(d)-[]-(e)<-[:X]-(f) RETURN a");
    const auto& path = q.match_clauses[0].patterns[0];
    ASSERT_EQ(path.edges.size(), 5u);
    EXPECT_EQ(path.edges[0].variable, "r");
    EXPECT_EQ(path.edges[0].types, (std::vector<std::string>{"KNOWS", "LIKES"}));
    EXPECT_EQ(path.edges[0].direction, EdgeDirection::Outgoing);
    EXPECT_EQ(path.edges[1].direction, EdgeDirection::Incoming);
    EXPECT_EQ(path.edges[2].direction, EdgeDirection::Undirected);
    EXPECT_EQ(path.edges[3].direction, EdgeDirection::Undirected);
    EXPECT_EQ(path.edges[4].direction, EdgeDirection::Incoming);
    EXPECT_EQ(path.edges[4].types, std::vector<std::string>{"X"});
    EXPECT_EQ(path.edges[4].target.variable, "f");
}

TEST(Parser, ExpressionPrecedence) {
    // NOT binds tighter than comparison: (NOT n.x) = 2.
    auto q = parse_query("MATCH (n) WHERE n.age > 1 AND NOT n.x = 2 RETURN -2 * 3 + 1");
    const auto& conj = std::get<BinaryExpression>(q.where->node);
    EXPECT_EQ(conj.op, BinaryOperator::And);
    const auto& eq = std::get<BinaryExpression>(conj.right->node);
    EXPECT_EQ(eq.op, BinaryOperator::Eq);
    EXPECT_EQ(std::get<UnaryExpression>(eq.left->node).op, UnaryOperator::Not);
    const auto& sum = std::get<BinaryExpression>(q.return_clause.items[0].expression.node);
    EXPECT_EQ(sum.op, BinaryOperator::Add);
    const auto& product = std::get<BinaryExpression>(sum.left->node);
    EXPECT_EQ(product.op, BinaryOperator::Mul);
    EXPECT_EQ(std::get<UnaryExpression>(product.left->node).op, UnaryOperator::Neg);
}

TEST(Parser, LiteralsAndEscapes) {
    auto q = parse_query(R"(MATCH (n) RETURN 'a\'b', "q\"\\", 'x\ny', '\u00e9\t', 1.5, 2., $p, )"
                         R"(null, true, FALSE, [1, [2]], f(), g(1, 2))");
    const auto& items = q.return_clause.items;
    auto literal = [&](size_t i) { return std::get<Literal>(items[i].expression.node).value; };
    EXPECT_EQ(literal(0), Value("a'b"));
    EXPECT_EQ(literal(1), Value("q\"\\"));
    EXPECT_EQ(literal(2), Value("x\ny"));
    EXPECT_EQ(literal(3), Value("\xC3\xA9\t"));
    EXPECT_EQ(literal(4), Value(1.5));
    EXPECT_EQ(literal(5), Value(2.0));
    EXPECT_EQ(std::get<Parameter>(items[6].expression.node).name, "p");
    EXPECT_TRUE(literal(7).is_null());
    EXPECT_EQ(literal(8), Value(true));
    EXPECT_EQ(literal(9), Value(false));
    EXPECT_EQ(std::get<ListExpression>(items[10].expression.node).items.size(), 2u);
    EXPECT_TRUE(std::get<FunctionCall>(items[11].expression.node).args.empty());
    EXPECT_EQ(std::get<FunctionCall>(items[12].expression.node).args.size(), 2u);
}

TEST(Parser, OtherStatements) {
    auto insert = parse_statement("INSERT (a:A {x: -1}), (:B)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(std::get<InsertStatement>(*insert).patterns.size(), 2u);
    auto del = parse_statement("DELETE a, b");
    ASSERT_TRUE(del);
    EXPECT_EQ(std::get<DeleteStatement>(*del).variables, (std::vector<std::string>{"a", "b"}));
    auto create = parse_statement("CREATE NODE TYPE Person (name STRING NOT NULL, age INT64)");
    ASSERT_TRUE(create);
    const auto& type = std::get<CreateTypeStatement>(*create);
    ASSERT_EQ(type.properties.size(), 2u);
    EXPECT_FALSE(type.properties[0].nullable);
    EXPECT_TRUE(type.properties[1].nullable);
    EXPECT_EQ(type.properties[1].data_type, "INT64");
    EXPECT_TRUE(parse_statement("CREATE EDGE TYPE R ()"));
    EXPECT_TRUE(parse_statement("CREATE EDGE TYPE R"));
}

TEST(Parser, NestingIsBounded) {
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
        EXPECT_TRUE(parse_statement(nested(kMaxNesting, open, close))) << open;
        auto deep = parse_statement(nested(kMaxNesting + 1, open, close));
        ASSERT_FALSE(deep) << open;
        EXPECT_EQ(deep.error().query_error()->message, "Query nested too deeply");
    }
    std::string exists = "MATCH (n) WHERE ";
    for (size_t i = 0; i <= kMaxNesting; ++i) exists += "EXISTS { MATCH (n) WHERE ";
    auto deep = parse_statement(exists);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().query_error()->message, "Query nested too deeply");
    // Long operator chains are bounded too, since every later stage walks them recursively.
    std::string chain = "MATCH (n) RETURN 1";
    for (size_t i = 0; i < 100000; ++i) chain += " + 1";
    deep = parse_statement(chain);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().query_error()->message, "Query nested too deeply");
}

}  // namespace
}  // namespace korvane::gql
