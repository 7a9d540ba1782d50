/*
 * Checks the binder, which runs on a translated plan and either rejects it with a semantic error
 * or gives each variable a numeric id in place. The error cases cover names lost across WITH,
 * property access, DELETE, EXISTS subqueries, type mismatches and misplaced aggregates. The plan
 * cases show which occurrences share one id. The last test reads the recorded variable kinds and
 * the outer names that an EXISTS subquery reads.
 */
#include <gtest/gtest.h>

#include <string>

#include "plan/binder.h"
#include "plan/translator.h"

namespace korvane::plan {
namespace {

// The bound plan rendered with ids, or the binder's error.
std::string bound(std::string_view query) {
    auto plan = translate(query);
    // A translate failure gets its own prefix, so it can never match an expected binder message.
    if (!plan) return "translate error: " + plan.error().display();
    // bind changes the plan in place, so the render below shows the ids it assigned.
    if (auto ok = bind(*plan); !ok) return ok.error().display();
    // The true argument appends each variable's id to its name, as in a#0.
    return render(plan->root, true);
}

TEST(Binder, Messages) {
    struct Case {
        std::string_view query;
        std::string_view message;
    };
    // Each message follows the prefix "Query error: semantic error: " that the loop adds. In n.y +
    // count(n), the sum is computed above the aggregate, where n itself is not carried, so n is
    // unknown there.
    const Case cases[] = {
        {"MATCH (n) RETURN m", "Undefined variable 'm'"},
        {"MATCH (n) WHERE m.age > 1 RETURN n", "Undefined variable 'm' in property access"},
        {"MATCH (n {x: m.y}) RETURN n", "Undefined variable 'm' in property access"},
        {"MATCH (n) RETURN n ORDER BY m", "Undefined variable 'm'"},
        // WITH projects: names it does not carry are gone.
        {"MATCH (n) WITH n.name AS x RETURN n", "Undefined variable 'n'"},
        {"MATCH (n) WITH n AS m RETURN n.name", "Undefined variable 'n' in property access"},
        {"MATCH (n) RETURN type(n)", "Type mismatch: type() expects an edge, but 'n' is a node"},
        {"MATCH p = (a)-[*]->(b) WITH p AS q RETURN q.x",
         "Type mismatch: 'q' is a path, which has no properties"},
        {"MATCH (a)-[r*]->(b) SET r.x = 1", "Type mismatch: 'r' must be a node or an edge to change it"},
        {"DELETE n, m", "Undefined variable 'm' in DELETE"},
        {"MATCH (n) WHERE count(n) > 1 RETURN n", "Invalid use of aggregate function 'count'"},
        {"MATCH (n) RETURN count(count(n))", "Invalid use of aggregate function 'count'"},
        {"MATCH (n) RETURN n.x, n.y + count(n)", "Undefined variable 'n' in property access"},
        {"MATCH (n) WHERE EXISTS { MATCH (m)-[]->(k) WHERE q.x = 1 } RETURN n",
         "Undefined variable 'q' in property access"},
        {"INSERT (a {x: b.y})", "Undefined variable 'b' in property access"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bound(c.query), "Query error: semantic error: " + std::string(c.message))
            << c.query;
    }
}

TEST(Binder, AssignsIdsByScope) {
    struct Case {
        std::string_view query;
        std::string_view plan;
    };
    // Ids follow the order of first binding. In the first case the left side gives a#0, r#1 and
    // b#2, and the right side gives c#3 and the anonymous edge #4. Because b keeps #2 on both
    // sides, the join is on b#2. In the third case WITH drops n#0, x takes #1, and the second
    // MATCH binds a new n#2.
    const Case cases[] = {
        // Both join sides give a shared name one id.
        // Two edges of one MATCH that could be one edge are kept apart.
        {"MATCH (a)-[r]->(b), (c)-[]->(b) RETURN a, c",
         "Return [a#0 AS a, c#3 AS c]\n"
         "  Filter (r#1 <> _anon_0#4)\n"
         "    Join Inner on [b#2]\n"
         "      Expand (a#0)-[r#1]->(b#2)\n"
         "        NodeScan a#0\n"
         "      Expand (c#3)-[_anon_0#4]->(b#2)\n"
         "        NodeScan c#3"},
        // A bare variable projected under its name keeps its id; aliases are new variables.
        {"MATCH (n) WITH n, n AS m, n.x AS x RETURN n, m, x",
         "Return [n#0 AS n, m#1 AS m, x#2 AS x]\n"
         "  Project [n#0 AS n#0, n#0 AS m#1, n#0.x AS x#2]\n"
         "    NodeScan n#0"},
        // After WITH, a name it dropped is a new variable.
        {"MATCH (n) WITH n.x AS x MATCH (n) RETURN n, x",
         "Return [n#2 AS n, x#1 AS x]\n"
         "  Join Cross\n"
         "    Project [n#0.x AS x#1]\n"
         "      NodeScan n#0\n"
         "    NodeScan n#2"},
        // An EXISTS subquery reuses the ids of the outer variables it names.
        {"MATCH (a)-[:R]->(b) WHERE EXISTS { MATCH (b)-[:S]->(c) } RETURN a",
         "Return [a#0 AS a]\n"
         "  Filter EXISTS { Expand (b#1)-[:S]->(c#2) <- NodeScan b#1 }\n"
         "    Expand (a#0)-[:R]->(b#1)\n"
         "      NodeScan a#0"},
        {"INSERT (:P), (b)",
         "Return [_anon_0#0 AS _anon_0, b#1 AS b]\n"
         "  Create (_anon_0#0:P) (b#1)\n"
         "    Empty"},
        {"DELETE n", "DeleteNode n#0\n  NodeScan n#0"},
    };
    for (const auto& c : cases) EXPECT_EQ(bound(c.query), c.plan) << c.query;
}

TEST(Binder, RecordsKindsAndCorrelation) {
    auto plan = translate(
        "MATCH (a)-[r]->(b) WHERE EXISTS { MATCH (x)-[]->(y) WHERE y.v = b.v } RETURN a");
    ASSERT_TRUE(plan);
    // bind fills plan->variables with one name and kind per id, indexed by id: index 0 is a and
    // index 1 is r, matching a#0 and r#1.
    ASSERT_TRUE(bind(*plan));
    ASSERT_EQ(plan->variables.size(), 5u);
    EXPECT_EQ(plan->variables[0], (VariableInfo{"a", VariableKind::Node}));
    EXPECT_EQ(plan->variables[1], (VariableInfo{"r", VariableKind::Edge}));
    // The root is the Return, and its input is the Filter whose predicate is the EXISTS
    // expression.
    const auto& exists = plan->root.input().as<FilterOp>().predicate;
    // Only b is read from outside the subquery, through b.v, and it keeps its outer id 2, which
    // follows a#0 and r#1.
    EXPECT_EQ(exists.correlated, (std::vector<VariableRef>{{"b", 2}}));
}

}  // namespace
}  // namespace korvane::plan
