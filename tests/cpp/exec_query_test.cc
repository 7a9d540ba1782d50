// End-to-end tests of the query pipeline through run_query over a small hand-built graph.
#include <algorithm>

#include "exec_test_graph.h"

namespace korvane::testing {
namespace {

using Rows = std::vector<std::vector<Value>>;

// These are shorthand constructors for string and integer Values in the expected rows.
Value S(const char* s) { return Value(s); }
Value I(int64_t i) { return Value(i); }

std::string shown(const Rows& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (const auto& value : row) text += value.debug_text() + " ";
        text += "| ";
    }
    return text;
}

// The sort key is the debug text of the first column followed by the last; for a single column
// both are the same value. Middle columns are ignored, and every row needs at least one column.
Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.front().debug_text() + a.back().debug_text() <
               b.front().debug_text() + b.back().debug_text();
    });
    return rows;
}

// The fixture is used as is: the graph from exec_test_graph.h with a fresh write set for each
// test.
class QueryTest : public ExecGraph {};

// A node column carries the node's id as an integer. The scan yields Persons 0 to 3 in id order
// and leaves out the Robot (4).
TEST_F(QueryTest, ScanReturnsNodeColumnWithIds) {
    auto result = query("MATCH (n:Person) RETURN n");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->columns, std::vector<std::string>{"n"});
    EXPECT_EQ(result->column_types[0].kind(), LogicalType::Kind::Node);
    EXPECT_EQ(result->rows, (Rows{{I(0)}, {I(1)}, {I(2)}, {I(3)}}));
}

TEST_F(QueryTest, TableOfQueries) {
    struct Case {
        const char* text;
        Rows expected;
    };
    // Worked values: count(n.age) is 3 because Dee has no age. sum(n.age) is 30+25+35=90 and avg
    // is 30.0. Over no rows, count and sum give 0 but avg gives null. The two-hop KNOWS count is
    // 5: 0-1-2, 0-2-0, 1-2-0, 2-0-1, 2-0-2. Person × Robot is 4×1=4. -7 % 3 is -1, 7/2 is 3, and
    // 7.0/0 is infinity. '10' < 9 is null.
    const std::vector<Case> cases = {
        {"MATCH (n:Person) WHERE n.age > 28 RETURN n.name", {{S("Ann")}, {S("Cid")}}},
        // A missing property never passes a comparison; stored values compare across kinds.
        {"MATCH (n:Person) WHERE n.age >= 25.0 AND n.city = 'Rome' RETURN n.name", {{S("Bob")}}},
        {"MATCH (n:Person) WHERE NOT (n.age < 30) RETURN n.name", {{S("Ann")}, {S("Cid")}}},
        {"MATCH (a:Person)-[:KNOWS]->(b) WHERE a.name = 'Ann' RETURN b.name", {{S("Bob")}, {S("Cid")}}},
        {"MATCH (a)<-[:KNOWS]-(b) WHERE a.name = 'Ann' RETURN b.name", {{S("Cid")}}},
        {"MATCH (a {name: 'Bob'})-[e:LIKES:KNOWS]->(b) RETURN b.name, e.since",
         {{S("Cid"), Value()}, {S("Dee"), I(2020)}}},
        {"MATCH (a {name: 'Bob'})-[]-(b) RETURN b.name", {{S("Cid")}, {S("Dee")}, {S("Ann")}}},
        {"MATCH (a)-[:NOPE]->(b) RETURN b", {}},
        {"MATCH (n:Nobody) RETURN n", {}},
        {"MATCH (n:Person:Robot) RETURN n", {}},
        {"MATCH (n:Person) RETURN count(n)", {{I(4)}}},
        {"MATCH (n:Person) RETURN count(n.age), sum(n.age), min(n.name), max(n.age)",
         {{I(3), I(90), S("Ann"), I(35)}}},
        {"MATCH (n:Person) RETURN avg(n.age)", {{Value(30.0)}}},
        {"MATCH (n:Nobody) RETURN count(n), sum(n.age), avg(n.age)", {{I(0), I(0), Value()}}},
        {"MATCH (n:Person) RETURN count(n) + 1 AS c", {{I(5)}}},
        {"MATCH (a:Person)-[:KNOWS]->(b) RETURN count(b)", {{I(4)}}},
        {"MATCH (a:Person)-[:KNOWS]->(b)-[:KNOWS]->(c) RETURN count()", {{I(5)}}},
        {"MATCH (n:Person) RETURN n.name ORDER BY n.age DESC LIMIT 2", {{S("Dee")}, {S("Cid")}}},
        {"MATCH (n:Person) RETURN n.name ORDER BY n.age SKIP 1 LIMIT 2", {{S("Ann")}, {S("Cid")}}},
        {"MATCH (n:Person) RETURN n.name ORDER BY n.name DESC", {{S("Dee")}, {S("Cid")}, {S("Bob")}, {S("Ann")}}},
        {"MATCH (n:Person) RETURN n.name AS x ORDER BY x LIMIT 1", {{S("Ann")}}},
        {"MATCH (n:Person) RETURN n.name ORDER BY size(n.name) + n.age LIMIT 1", {{S("Bob")}}},
        {"MATCH (n:Person) RETURN DISTINCT n.city ORDER BY n.city", {{S("Oslo")}, {S("Rome")}}},
        {"MATCH (n:Person) RETURN n.city AS city, count(n) AS c ORDER BY c DESC, city",
         {{S("Oslo"), I(2)}, {S("Rome"), I(2)}}},
        {"MATCH (n:Person) WITH n.city AS c, count(n) AS k WHERE k > 1 RETURN c ORDER BY c",
         {{S("Oslo")}, {S("Rome")}}},
        {"MATCH (n:Person) WITH DISTINCT n.city AS c RETURN count(c)", {{I(2)}}},
        {"MATCH (n:Person) WITH n WHERE n.age > 26 RETURN n.name ORDER BY n.name",
         {{S("Ann")}, {S("Cid")}}},
        {"MATCH (n:Person) WHERE EXISTS { MATCH (n)-[:LIKES]->(m) } RETURN n.name", {{S("Bob")}}},
        {"MATCH (n:Person) WHERE EXISTS { MATCH (n)-[:KNOWS]->(m) WHERE m.age > n.age } "
         "RETURN n.name ORDER BY n.name",
         {{S("Ann")}, {S("Bob")}}},
        {"MATCH (a:Person), (b:Robot) RETURN count()", {{I(4)}}},
        {"MATCH (a)-[:KNOWS]->(b), (b)-[:LIKES]->(c) RETURN a.name, c.name", {{S("Ann"), S("Dee")}}},
        {"MATCH (a {name: 'Ann'}) MATCH (a)-[:KNOWS]->(b) RETURN b.name ORDER BY b.name",
         {{S("Bob")}, {S("Cid")}}},
        {"MATCH (a)-[:KNOWS]->(b)-[:KNOWS]->(a) RETURN a.name ORDER BY a.name", {{S("Ann")}, {S("Cid")}}},
        {"MATCH (r:Robot) RETURN 1 + 2 AS x, 'a' AS y", {{I(3), S("a")}}},
        {"MATCH (r:Robot) RETURN 7 / 2 AS a, -7 % 3 AS b, 7.0 / 0 AS c, 2 * 1.5 AS d",
         {{I(3), I(-1), Value(std::numeric_limits<double>::infinity()), Value(3.0)}}},
        {"MATCH (r:Robot) RETURN tointeger('12'), tofloat('1.5'), toboolean('TRUE'), coalesce(null, 'z')",
         {{I(12), Value(1.5), Value(true), S("z")}}},
        {"MATCH (r:Robot) RETURN null = null AS a, 1 = 1.0 AS b, 'a' < 'b' AS c, '10' < 9 AS d", {{Value(), Value(true), Value(true), Value()}}},
        {"MATCH (r:Robot) RETURN [1, 2] , size([1, 2, 3]), tostring(5)",
         {{Value::list({I(1), I(2)}), I(3), S("5")}}},
    };
    for (const auto& c : cases) {
        auto result = query(c.text);
        // The case is reported and the loop goes on, so one broken query does not hide the others.
        if (!result) {
            ADD_FAILURE() << c.text << ": " << result.error().display();
            continue;
        }
        // A result with no ORDER BY has no fixed row order, so both sides are sorted first. A
        // single row or none needs no sorting.
        bool ordered = std::string_view(c.text).find("ORDER BY") != std::string_view::npos ||
                       c.expected.size() <= 1;
        if (ordered) {
            EXPECT_EQ(result->rows, c.expected) << c.text;
        } else {
            EXPECT_EQ(sorted(result->rows), sorted(c.expected)) << c.text;
        }
    }
}

// Every Person is kept exactly once. Only Bob has a LIKES edge, so the others get null for m.name.
TEST_F(QueryTest, OptionalMatchPadsWithNull) {
    auto result = rows("MATCH (n:Person) OPTIONAL MATCH (n)-[:LIKES]->(m) RETURN n.name, m.name");
    EXPECT_EQ(sorted(result), sorted(Rows{{S("Ann"), Value()},
                                          {S("Bob"), S("Dee")},
                                          {S("Cid"), Value()},
                                          {S("Dee"), Value()}}));
}

TEST_F(QueryTest, ParametersInFiltersLimitsAndInserts) {
    // Ages above 26 are Ann and Cid. Ordered by name with $k = 1, this leaves Ann.
    EXPECT_EQ(rows("MATCH (n:Person) WHERE n.age > $min RETURN n.name ORDER BY n.name LIMIT $k",
                   {{"min", I(26)}, {"k", I(1)}}),
              (Rows{{S("Ann")}}));
    auto missing = query("MATCH (n) WHERE n.age > $min RETURN n");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().display().find("Missing parameter: $min"), std::string::npos);
    // LIMIT must be a non-negative integer. A negative, a float or a string each fail with a
    // Query-kind error.
    for (Value bad : {I(-1), Value(1.5), S("x")}) {
        auto result = query("MATCH (n) RETURN n LIMIT $k", {{"k", bad}});
        ASSERT_FALSE(result.has_value()) << bad.debug_text();
        EXPECT_EQ(result.error().kind(), Error::Kind::Query);
    }
}

TEST_F(QueryTest, InsertRecordsNodesInTheWriteSet) {
    // The sizes are checked first, since the lines below index into rows[0] and read properties of
    // the first node.
    auto result = query("INSERT (:City {name: $n, size: -2 * 3}), (:City {name: 'b'})",
                        {{"n", S("Oslo")}});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    // The insert returns one row with a column for each inserted node, and column 0 is typed Node.
    ASSERT_EQ(result->rows.size(), 1u);
    ASSERT_EQ(result->columns.size(), 2u);
    EXPECT_EQ(result->column_types[0].kind(), LogicalType::Kind::Node);
    // The id in column 0 is looked up in the overlay, because the insert only touches the write
    // set. Property order is not assumed, so values are searched, with -2 * 3 folded to -6.
    auto first = writes.overlay().node(NodeId(static_cast<uint64_t>(result->rows[0][0].int_unchecked())));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->properties.size(), 2u);
    std::vector<Value> values;
    for (const auto& [key, value] : first->properties) values.push_back(value);
    EXPECT_TRUE(std::find(values.begin(), values.end(), S("Oslo")) != values.end());
    EXPECT_TRUE(std::find(values.begin(), values.end(), I(-6)) != values.end());
    EXPECT_EQ(writes.overlay().created_nodes().size(), 2u);
}

// The standalone form; `MATCH (n) DELETE n` is the DELETE clause, which keeps edges.
TEST_F(QueryTest, DeleteRemovesEveryNodeWithItsEdges) {
    // The fixture has 5 nodes and 5 edges: four KNOWS and one LIKES. All of them must be marked
    // deleted in the overlay.
    auto result = query("DELETE n");
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->columns, std::vector<std::string>{"deleted_count"});
    EXPECT_EQ(result->rows, (Rows{{I(5)}}));
    for (uint64_t id = 0; id < 5; ++id) EXPECT_TRUE(writes.overlay().node(NodeId(id))->deleted);
    for (uint64_t e = 0; e < 5; ++e) EXPECT_TRUE(writes.overlay().edge(EdgeId(e))->deleted);
}

// Filters, counts, groups and top-k read committed columns and list sizes directly when they
// can; these cases pin the general rules those shortcuts must keep.
TEST_F(QueryTest, ShortcutsKeepTheGeneralRules) {
    // Adds Eve at epoch 2 and publishes it. Eve has the string age "30" and no city.
    const NodeId odd = store.allocate_node_id();
    store.insert_node(odd, std::vector<uint32_t>{*store.find_label("Person")}, 2);
    store.set_node_property(odd, *store.find_property_key("age"), S("30"), 2);
    store.set_node_property(odd, *store.find_property_key("name"), S("Eve"), 2);
    store.publish_epoch(2);
    // Traces: "30 < n.age" keeps only Cid, because Eve's string does not order against integers.
    // "<> 30" still keeps Eve. Repeating a type counts once (4), a second type adds the LIKES edge
    // (5), and undirected KNOWS sees each edge from both ends (8). Ordered by age, the string "30"
    // comes first and null last. Under DESC, null comes first: Eve (no city), and over all nodes
    // Dee and the Robot, whose name is null.
    const std::vector<std::pair<const char*, Rows>> cases = {
        {"MATCH (n:Person) WHERE 30 < n.age RETURN n.name", {{S("Cid")}}},
        {"MATCH (n:Person) WHERE n.age <> 30 RETURN n.name ORDER BY n.name",
         {{S("Bob")}, {S("Cid")}, {S("Eve")}}},
        {"MATCH (n:Person) WHERE n.age = '30' RETURN n.name", {{S("Eve")}}},
        {"MATCH (n:Person) WHERE n.age < 30.5 RETURN n.name ORDER BY n.name", {{S("Ann")}, {S("Bob")}}},
        {"MATCH (n:Person) WHERE n.age >= null RETURN count(n)", {{I(0)}}},
        {"MATCH (a)-[:LIKES:KNOWS]->(b) RETURN count(b)", {{I(5)}}},
        {"MATCH (a)-[:KNOWS:KNOWS]->(b) RETURN count(b)", {{I(4)}}},
        {"MATCH (a)-[:KNOWS:NOPE]-(b) RETURN count(b)", {{I(8)}}},
        {"MATCH (n:Person) RETURN n.age AS age, count(n) AS c ORDER BY c, age",
         {{S("30"), I(1)}, {I(25), I(1)}, {I(30), I(1)}, {I(35), I(1)}, {Value(), I(1)}}},
        {"MATCH (n:Person) RETURN n.name ORDER BY n.city DESC, n.age LIMIT 3",
         {{S("Eve")}, {S("Bob")}, {S("Dee")}}},
        {"MATCH (n) RETURN n.name ORDER BY n.age DESC LIMIT 2", {{S("Dee")}, {Value()}}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shown(rows(text)), shown(expected)) << text;
}

// A statement inside a transaction sees its own deletions and creations, so the shortcuts
// step aside for it.
TEST_F(QueryTest, ShortcutsSeeTheStatementsOwnChanges) {
    // The view is built once at epoch 1 over the same overlay. Later statements in this test see
    // earlier ones through that overlay pointer.
    ReadView mine(store, 1, &writes.overlay());
    auto run = [&](std::string_view text) {
        auto result = run_query(text, {}, mine, store, writes);
        EXPECT_TRUE(result.has_value()) << text;
        return result ? result->rows : Rows{};
    };
    // The detach delete removes Ann and her edges 0→1, 0→2 and 2→0. Only Bob→Cid is left, so the
    // KNOWS count is 1. Persons are 4 - 1 + 1 = 4, counting Eve.
    ASSERT_TRUE(writes.delete_node(mine, NodeId(0), WriteSet::DeleteMode::Detach));
    run("INSERT (:Person {name: 'Eve', age: 40, city: 'Oslo'})");
    EXPECT_EQ(run("MATCH (n:Person) RETURN count(n)"), (Rows{{I(4)}}));
    EXPECT_EQ(run("MATCH (n:Person) WHERE n.age > 26 RETURN n.name ORDER BY n.name"),
              (Rows{{S("Cid")}, {S("Eve")}}));
    EXPECT_EQ(run("MATCH (a)-[:KNOWS]->(b) RETURN count(b)"), (Rows{{I(1)}}));
    EXPECT_EQ(run("MATCH (n:Person) RETURN n.city, count(n) ORDER BY n.city"),
              (Rows{{S("Oslo"), I(2)}, {S("Rome"), I(2)}}));
    // DESC puts null first, so Dee (no age) comes before Eve (40).
    EXPECT_EQ(run("MATCH (n:Person) RETURN n.name ORDER BY n.age DESC LIMIT 2"),
              (Rows{{S("Dee")}, {S("Eve")}}));
}

// The cases are a parse error, an unknown variable, a nested aggregate and a negative SKIP. The
// last query filters on a missing edge property and must succeed instead.
TEST_F(QueryTest, BadQueriesFailCleanly) {
    for (const char* text : {"MATCH (n RETURN n", "MATCH (n) RETURN m", "RETURN count(count(1))",
                             "MATCH (n) RETURN n SKIP -1", "MATCH (a)-[e]->(b) WHERE e.x RETURN a"}) {
        auto result = query(text);
        if (std::string_view(text).starts_with("MATCH (a)-[e]")) {
            EXPECT_TRUE(result.has_value()) << text;
        } else {
            EXPECT_FALSE(result.has_value()) << text;
        }
    }
}

}  // namespace
}  // namespace korvane::testing
