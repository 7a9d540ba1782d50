// Plans the engine chooses and shows: identifier seeks, EXPLAIN and PROFILE.
#include <algorithm>

#include "exec_test_graph.h"

namespace korvane::testing {
namespace {

using Rows = std::vector<std::vector<Value>>;

// Adds helpers that turn EXPLAIN output into text, so tests can check the chosen operators by
// substring instead of matching the whole plan.
class PlanTest : public ExecGraph {
protected:
    // The operator column of EXPLAIN, one line per operator.
    std::vector<std::string> explain(const std::string& text, const QueryParameters& params = {}) {
        // The query goes through rows(), so a failing EXPLAIN records a test failure and yields no
        // lines. Column 0 holds the indented operator text, and "?" appears only where that column
        // is not a string.
        std::vector<std::string> lines;
        for (const auto& row : rows("EXPLAIN " + text, params)) {
            lines.push_back(std::string(row[0].as_string().value_or("?")));
        }
        return lines;
    }
    // This is a plain substring test over every line. "IdSeek n" also matches "IdSeek n:Person",
    // so a false result for "IdSeek" rules out any seek at all.
    bool plan_has(const std::string& text, std::string_view needle) {
        auto lines = explain(text);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(needle) != line.npos; });
    }
};

// Each predicate naming identifiers answers exactly as the same predicate over (id(n) + 0),
// which no seek can serve.
TEST_F(PlanTest, IdSeeksAnswerLikeTheScan) {
    // The fixture has nodes 0 to 4, and 4 is the Robot. So 4 tests the label check, 99 and -1 are
    // absent ids, and the null, 1.0 and '1' cases test other kinds. The IN lists add duplicates,
    // an empty list and null, and the last three cases mix parameters and OR.
    const std::vector<std::string> predicates = {
        "ID = 2", "2 = ID", "ID = 4", "ID = 99", "ID = -1", "ID = null", "ID = 1.0",
        "ID = '1'", "ID IN [3, 0, 0, 99, -1]", "ID IN []", "ID IN [1, null]", "ID IN [1.0, 2]",
        "ID IN $ids AND n.age > 26", "n.age > 26 AND ID = $id", "ID = 1 OR ID = 2",
    };
    const QueryParameters params = {{"ids", Value::list({Value(0), Value(1), Value(2)})},
                                    {"id", Value(2)}};
    // With (n:Nobody) every case must be empty. Under (n:Person), "ID = 4" must still drop the
    // Robot.
    for (const char* pattern : {"(n:Person)", "(n)", "(n:Nobody)"}) {
        for (const auto& predicate : predicates) {
            auto with = [&](const std::string& id) {
                std::string where = predicate;
                // Each find starts again from the beginning. This ends only because neither
                // substitute contains an uppercase "ID".
                for (size_t at; (at = where.find("ID")) != where.npos;) where.replace(at, 2, id);
                return std::string("MATCH ") + pattern + " WHERE " + where + " RETURN id(n), n.name";
            };
            const std::string seek = with("id(n)");
            EXPECT_EQ(rows(seek, params), rows(with("(id(n) + 0)"), params)) << seek;
        }
    }
}

TEST_F(PlanTest, IdSeeksReplaceScans) {
    EXPECT_TRUE(plan_has("MATCH (n:Person) WHERE id(n) = 1 RETURN n", "IdSeek n:Person"));
    EXPECT_TRUE(plan_has("MATCH (n) WHERE id(n) IN [1, 2] RETURN n", "IdSeek n"));
    EXPECT_FALSE(plan_has("MATCH (n) WHERE id(n) + 0 = 1 RETURN n", "IdSeek"));
    // The table in exec_query_test has 1 = 1.0 as true, so this query still matches node 1,
    // through a scan.
    EXPECT_FALSE(plan_has("MATCH (n) WHERE id(n) = 1.0 RETURN n", "IdSeek"));
    // Ann is node 0, and she KNOWS Bob and Cid. Seeking the start node must leave no Scan anywhere
    // in the plan.
    const std::string neighbours = "MATCH (a:Person)-[:KNOWS]->(b) WHERE id(a) = 0 RETURN b.name";
    EXPECT_TRUE(plan_has(neighbours, "IdSeek a:Person"));
    EXPECT_FALSE(plan_has(neighbours, "Scan"));
    EXPECT_EQ(rows(neighbours), (Rows{{Value("Bob")}, {Value("Cid")}}));
}

// query() reads through writes.overlay(), so the seek must see uncommitted changes. The new node
// takes id 5 after the fixture's 0 to 4, and node 1 (Bob) is deleted. [1, 5] therefore yields only
// Eve.
TEST_F(PlanTest, IdSeeksSeeTheWritersOwnChanges) {
    ASSERT_TRUE(query("CREATE (:Person {name: 'Eve'})").has_value());  // node 5
    ASSERT_TRUE(query("MATCH (n) WHERE id(n) = 1 DETACH DELETE n").has_value());
    EXPECT_EQ(rows("MATCH (n:Person) WHERE id(n) IN [1, 5] RETURN n.name"), (Rows{{Value("Eve")}}));
}

// Lines come root first, with two more spaces for each level down. The estimate on the scan line
// is the label's node count.
TEST_F(PlanTest, ExplainListsOperatorsWithEstimatesAndRunsNothing) {
    auto result = query("EXPLAIN MATCH (n:Person) WHERE n.age > 26 RETURN n.name");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->columns, (std::vector<std::string>{"operator", "estimated_rows"}));
    ASSERT_EQ(result->rows.size(), 3u);
    std::vector<std::string> lines;
    for (const auto& row : result->rows) lines.push_back(std::string(*row[0].as_string()));
    EXPECT_EQ(lines, (std::vector<std::string>{"Project [n.name AS n.name]",
                                               "  Filter (n.age > 26)", "    Scan n:Person"}));
    EXPECT_EQ(result->rows[2][1], Value(4));  // four Person nodes

    // EXPLAIN of a write must leave the write set empty and the Person count at 4.
    ASSERT_TRUE(query("EXPLAIN CREATE (:Person {name: 'Eve'})").has_value());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(rows("MATCH (n:Person) RETURN count(n)"), (Rows{{Value(4)}}));
}

// The rows equal the plain query's rows, and profile entries follow EXPLAIN's line order. Trace:
// the scan emits 4. The filter keeps Ann (30) and Cid (35), and Dee fails because she has no age,
// so 2. Project passes the 2 on.
TEST_F(PlanTest, ProfileReturnsTheResultAndEachOperatorsRows) {
    auto result = query("PROFILE MATCH (n:Person) WHERE n.age > 26 RETURN n.name");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rows, rows("MATCH (n:Person) WHERE n.age > 26 RETURN n.name"));
    ASSERT_EQ(result->profile.size(), 3u);
    const auto& scan = result->profile[2];
    const auto& filter = result->profile[1];
    EXPECT_EQ(scan.operator_text, "    Scan n:Person");
    EXPECT_EQ(scan.rows_out, 4u);
    EXPECT_EQ(filter.rows_in, 4u);
    EXPECT_EQ(filter.rows_out, 2u);
    EXPECT_EQ(result->profile[0].rows_out, 2u);
    EXPECT_TRUE(rows("MATCH (n) RETURN n LIMIT 1").size() == 1);
    // Only a PROFILE query fills profile.
    EXPECT_TRUE(query("MATCH (n) RETURN n")->profile.empty());
}

// The two error displays must differ, so the prefixed error is not shown as if "EXPLAIN " were
// absent.
TEST_F(PlanTest, PrefixErrorsKeepTheirPositions) {
    auto plain = query("MATCH (n RETURN n");
    auto explained = query("EXPLAIN MATCH (n RETURN n");
    ASSERT_FALSE(plain.has_value());
    ASSERT_FALSE(explained.has_value());
    EXPECT_NE(plain.error().display(), explained.error().display());
    // EXPLAIN on its own and EXPLAIN nested in EXPLAIN are both rejected.
    EXPECT_FALSE(query("EXPLAIN").has_value());
    EXPECT_FALSE(query("EXPLAIN EXPLAIN MATCH (n) RETURN n").has_value());
}

}  // namespace
}  // namespace korvane::testing
