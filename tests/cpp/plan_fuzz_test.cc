// Random and mutated queries through the whole front end: each ends in a plan or an error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plan/compile_query.h"

namespace korvane::plan {
namespace {

// These are the seed queries that mutate edits. They span many clause kinds and expression forms,
// so small random edits reach many different parser paths.
const std::vector<std::string> kCorpus = {
    "MATCH (n:Person) WHERE n.age > $min RETURN n.name",
    "MATCH (a:A:B {x: 1})-[r:R|S]->(b:C {y: 'q'}) RETURN r, count(b) AS c ORDER BY c DESC",
    "MATCH (a)-[:R]->(b)<-[:S]-(c)--(d) WHERE a.x = d.x OR NOT b.y <> 2 RETURN DISTINCT a",
    "MATCH (a) OPTIONAL MATCH (a)-[e]->(b) WITH a, count(e) AS k WHERE k > 1 RETURN a.name",
    "MATCH (n) WHERE EXISTS { MATCH (n)-[:R]->(m) WHERE m.v = n.v } RETURN n SKIP 1 LIMIT $l",
    "MATCH (n) WITH n.x AS x, n MATCH (n)-[]->(m) RETURN x, m, [1, 2.5, 'a\\n', null] AS l",
    "INSERT (:P {a: -1 + 2 * 3, b: [true, false]}), (q:Q)",
    "DELETE a, b",
    "CREATE NODE TYPE T (a STRING NOT NULL, b INT64)",
    "MATCH (a), (b), (a)-[]->(b) RETURN sum(a.x) / 2, min(b.y), avg(1), collect(a)",
    "UNWIND [1, 2, 3] AS x WITH x ORDER BY x DESC SKIP 1 LIMIT 1 RETURN x UNION ALL RETURN 1 AS x",
    "RETURN {a: [x IN range(0, 3) WHERE x % 2 = 0 | x ^ 2], b: all(y IN [] WHERE y)}['a'][1..]",
    "MATCH (n:`A b`) WHERE n.s STARTS WITH 'x' AND n.t =~ '.*' XOR n.u IS NOT NULL RETURN *",
    "OPTIONAL MATCH (a)-->(b)<--(c) WHERE 1 < a.x <= 3 RETURN CASE a.x WHEN 1 THEN 'o' END AS k",
    "CREATE (a:A {k: toUpper('x')})-[:R {w: [1, 2][0]}]->(b) WITH a MATCH (a)--(c) RETURN c",
    "MATCH (n) RETURN count(*), count(DISTINCT n.x) AS d, n:A AS l, none(z IN n.l WHERE z > 1);",
};

// These are the tokens that mutate inserts and that RandomFragmentSequences joins. Besides
// keywords they include a non-ASCII letter, quote and backslash characters, a newline, comment
// openers and incomplete numbers such as "0x" and "1e", which reach lexer edge cases.
const std::vector<std::string> kFragments = {
    "MATCH", "OPTIONAL", "WHERE", "WITH", "RETURN", "DISTINCT", "ORDER BY", "SKIP", "LIMIT",
    "EXISTS", "{", "}", "(", ")", "[", "]", "->", "<-", "-", "--", ":", ",", ".", "=", "<>",
    "AND", "OR", "NOT", "n", "m", "x", "count(", "1", "2.5", "'s'", "$p", "*", "/", "%",
    "+", "AS", "INSERT", "DELETE", "CREATE", "NODE", "TYPE", "|", "||", "é", "\"", "\\",
    "\n", "null", "true", "UNWIND", "UNION", "ALL", "XOR", "IN", "STARTS WITH", "=~", "IS NULL",
    "CASE", "WHEN", "THEN", "END", "..", "^", "`", "/*", "//", ";", "0x", "1e", "all(", "x IN",
};

// Ends in a plan or an error; errors are well formed and render.
void check(const std::string& text) {
    auto plan = compile_query(text);
    if (plan) {
        // A successful plan must render to some text.
        EXPECT_FALSE(render(plan->root).empty());
        return;
    }
    std::string display = plan.error().display();
    EXPECT_FALSE(display.empty());
    // A span, when present, must be ordered and lie inside the input. Its end may equal
    // text.size(), which allows a span at the very end of the query.
    if (const auto* query = plan.error().query_error(); query && query->span) {
        EXPECT_LE(query->span->start, query->span->end) << text;
        EXPECT_LE(query->span->end, text.size()) << text;
    }
}

// Applies one to four random edits to its own copy of text. The loop stops once the text is empty,
// because every edit needs a position below size.
std::string mutate(std::string text, std::mt19937& rng) {
    std::uniform_int_distribution<int> action(0, 3);
    int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps && !text.empty(); ++i) {
        size_t at = rng() % text.size();
        switch (action(rng)) {
            // Erases 1 to 6 bytes; std::string::erase clamps a count that runs past the end.
            case 0: text.erase(at, 1 + rng() % 6); break;
            case 1: text.insert(at, kFragments[rng() % kFragments.size()]); break;
            // Overwrites one byte with any value from 0 to 255, so NUL bytes and invalid UTF-8
            // appear.
            case 2: text[at] = static_cast<char>(rng() % 256); break;
            default: {
                // Duplicates up to 12 bytes taken from another position; substr clamps the length
                // at the end of the string.
                size_t from = rng() % text.size();
                text.insert(at, text.substr(from, 1 + rng() % 12));
            }
        }
    }
    return text;
}

TEST(FrontEndFuzz, MutatedQueries) {
    // A fixed seed makes every run produce the same inputs, so a failing input can be reproduced.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 20000; ++round) {
        check(mutate(kCorpus[rng() % kCorpus.size()], rng));
    }
}

TEST(FrontEndFuzz, RandomFragmentSequences) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Uses one to 30 fragments, each followed by a space so adjacent words stay separate
        // tokens.
        int length = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < length; ++i) text += kFragments[rng() % kFragments.size()] + " ";
        check(text);
    }
}

TEST(FrontEndFuzz, RandomBytes) {
    std::mt19937 rng(11);
    for (int round = 0; round < 5000; ++round) {
        // The length runs from 0 to 63, so the empty query is also tried.
        std::string text(rng() % 64, '\0');
        for (auto& c : text) c = static_cast<char>(rng() % 256);
        check(text);
    }
}

// Each unit opens a level of nesting and is repeated 100000 times, with nothing ever closed. The
// expected error is the depth limit, not a syntax error about the unclosed input, so the depth
// limit must take precedence over the unclosed input.
TEST(FrontEndFuzz, HugeNestingIsAnError) {
    for (std::string_view unit : {"(", "[", "NOT ", "- ", "f(", "EXISTS { MATCH (a) WHERE "}) {
        std::string text = "MATCH (n) WHERE ";
        for (int i = 0; i < 100000; ++i) text += unit;
        auto plan = compile_query(text);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().query_error()->message, "Query nested too deeply") << unit;
    }
}

// These inputs are flat, with no nesting: one pattern of 100000 steps, and 100000 MATCH clauses.
// Both must hit the length limit rather than the depth limit.
TEST(FrontEndFuzz, HugeFlatStatementsAreTooLong) {
    std::string path = "MATCH (a)";
    for (int i = 0; i < 100000; ++i) path += "-->(a)";
    std::string clauses;
    for (int i = 0; i < 100000; ++i) clauses += "MATCH (a) ";
    for (const std::string& text : {path + " RETURN a", clauses + "RETURN a"}) {
        auto plan = compile_query(text);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().query_error()->message,
                  "Query too long: too many clauses or pattern steps in one query");
    }
}

}  // namespace
}  // namespace korvane::plan
