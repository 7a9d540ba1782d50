/*
 * Checks translate, which turns query text into an unoptimized logical plan without variable ids.
 * Most cases compare the indented render of the plan tree, covering scans, expands, joins,
 * optional matches, projection, aggregation, ordering, subqueries, writes, UNWIND and UNION. Other
 * tests walk the operator tree through input() and as<T>() to read resolved function kinds. They
 * also compare the first line of error displays and check that a copied plan compares equal to its
 * source yet is independent of it.
 */
#include <gtest/gtest.h>

#include <string>

#include "plan/translator.h"

namespace korvane::plan {
namespace {

// Renders without ids. Errors get an "error: " prefix, which Failures expects on the first line.
std::string translated(std::string_view query) {
    auto plan = translate(query);
    if (!plan) return "error: " + plan.error().display();
    return render(plan->root);
}

struct ShapeCase {
    std::string_view query;
    std::string_view plan;
};

TEST(Translator, PlanShapes) {
    // Anonymous names are numbered in order of creation. In the cycle case the two edges get
    // _anon_0 and _anon_1, and the fresh node for the return to a gets _anon_2, which the Filter
    // above compares with a. LIMIT 2 * 3 - 1 is folded to 5, while $s stays a parameter. In the
    // DISTINCT aggregate case, count(n) + 1 appears in both RETURN and ORDER BY but becomes the
    // single column _anon_2. UNION without ALL puts a Distinct over the Union.
    const ShapeCase cases[] = {
        {"MATCH (n:Person) RETURN n",
         "Return [n AS n]\n"
         "  NodeScan n:Person"},
        {"MATCH (a)-[:KNOWS]->(b) RETURN b",
         "Return [b AS b]\n"
         "  Expand (a)-[:KNOWS]->(b)\n"
         "    NodeScan a"},
        // Anonymous names: the start node first; RETURN 1 names its column Int64(1).
        {"MATCH ()--() RETURN 1",
         "Return [1 AS Int64(1)]\n"
         "  Expand (_anon_0)-[]-(_anon_1)\n"
         "    NodeScan _anon_0"},
        {"MATCH (a)<-[r]-(b) RETURN r",
         "Return [r AS r]\n"
         "  Expand (a)<-[r]-(b)\n"
         "    NodeScan a"},
        // Every label, every edge type and the property maps are kept.
        {"MATCH (a:A:B {x: 1})-[r:R:S]->(b:C {y: $p}) RETURN r",
         "Return [r AS r]\n"
         "  Filter (haslabel(b, 'C') AND (b.y = $p))\n"
         "    Expand (a)-[r:R|S]->(b)\n"
         "      Filter (haslabel(a, 'B') AND (a.x = 1))\n"
         "        NodeScan a:A"},
        // Patterns and clauses sharing variables are joined on them, or continue from them.
        {"MATCH (a) MATCH (b) RETURN a, b",
         "Return [a AS a, b AS b]\n"
         "  Join Cross\n"
         "    NodeScan a\n"
         "    NodeScan b"},
        {"MATCH (a)-[:R]->(b), (c)-[:S]->(b) RETURN c",
         "Return [c AS c]\n"
         "  Join Inner on [b]\n"
         "    Expand (a)-[:R]->(b)\n"
         "      NodeScan a\n"
         "    Expand (c)-[:S]->(b)\n"
         "      NodeScan c"},
        {"MATCH (a)-[:R]->(b) MATCH (b:B)-[:S]->(c) RETURN c",
         "Return [c AS c]\n"
         "  Expand (b)-[:S]->(c)\n"
         "    Filter haslabel(b, 'B')\n"
         "      Expand (a)-[:R]->(b)\n"
         "        NodeScan a"},
        {"MATCH (a) MATCH (a) RETURN a",
         "Return [a AS a]\n"
         "  NodeScan a"},
        {"MATCH (a) OPTIONAL MATCH (a)-[r]->(b) RETURN a, b",
         "Return [a AS a, b AS b]\n"
         "  Join Left on [a]\n"
         "    NodeScan a\n"
         "    Expand (a)-[r]->(b)\n"
         "      NodeScan a"},
        // A cycle back to a bound node expands into a fresh variable and tests equality;
        // its two edges of one type must differ.
        {"MATCH (a)-[:R]->(b)-[:R]->(a) RETURN a",
         "Return [a AS a]\n"
         "  Filter (_anon_2 = a)\n"
         "    Expand (b)-[_anon_1:R]->(_anon_2) unused edge\n"
         "      Expand (a)-[_anon_0:R]->(b)\n"
         "        NodeScan a"},
        {"MATCH (a)-[:R*2..]->(b) RETURN b",
         "Return [b AS b]\n"
         "  Expand (a)-[:R*2..]->(b)\n"
         "    NodeScan a"},
        {"MATCH (n) WHERE n.age > 30 RETURN n.name ORDER BY n.name SKIP 1 LIMIT 2",
         "Return [n.name AS n.name]\n"
         "  Limit 2\n"
         "    Skip 1\n"
         "      Sort [n.name ASC]\n"
         "        Filter (n.age > 30)\n"
         "          NodeScan n"},
        // ORDER BY an alias sorts by the aliased expression.
        {"MATCH (n) RETURN n.name AS who ORDER BY who DESC",
         "Return [n.name AS who]\n"
         "  Sort [n.name DESC]\n"
         "    NodeScan n"},
        // SKIP and LIMIT take parameters and constant integer expressions.
        {"MATCH (n) RETURN n SKIP $s LIMIT 2 * 3 - 1",
         "Return [n AS n]\n"
         "  Limit 5\n"
         "    Skip $s\n"
         "      NodeScan n"},
        // Aggregation: DISTINCT, ORDER BY, SKIP and LIMIT apply to its result, and
        // expressions around aggregates are computed above it.
        {"MATCH (n) RETURN n.city, count(n) AS c",
         "Return [_anon_0 AS n.city, c AS c]\n"
         "  Project [_anon_0 AS _anon_0, _anon_1 AS c]\n"
         "    Aggregate group [n.city AS _anon_0] compute [count(n) AS _anon_1]\n"
         "      NodeScan n"},
        {"MATCH (n) RETURN DISTINCT count(), count(n) + 1 ORDER BY count(n) + 1 DESC LIMIT 3",
         "Return [_anon_0 AS count(...), _anon_2 AS expr]\n"
         "  Limit 3\n"
         "    Sort [_anon_2 DESC]\n"
         "      Distinct\n"
         "        Project [_anon_0 AS _anon_0, (_anon_1 + 1) AS _anon_2]\n"
         "          Aggregate group [] compute [count() AS _anon_0, count(n) AS _anon_1]\n"
         "            NodeScan n"},
        {"MATCH (n) RETURN DISTINCT n.city AS city ORDER BY city SKIP 1",
         "Return [city AS city]\n"
         "  Skip 1\n"
         "    Sort [city ASC]\n"
         "      Distinct\n"
         "        Project [n.city AS city]\n"
         "          NodeScan n"},
        // WITH projects; its WHERE and DISTINCT follow the projection.
        {"MATCH (n)-[:R]->(m) WITH DISTINCT n, count(m) AS c WHERE c > 1 RETURN n.name, c",
         "Return [n.name AS n.name, c AS c]\n"
         "  Filter (c > 1)\n"
         "    Distinct\n"
         "      Project [n AS n, _anon_0 AS c]\n"
         "        Aggregate group [n AS n] compute [count(m) AS _anon_0]\n"
         "          Expand (n)-[:R]->(m)\n"
         "            NodeScan n"},
        {"MATCH (n) WITH n AS m MATCH (m)-[e]->(k) RETURN k",
         "Return [k AS k]\n"
         "  Expand (m)-[e]->(k)\n"
         "    Project [n AS m]\n"
         "      NodeScan n"},
        {"MATCH (n) WHERE EXISTS { MATCH (n)-[:R]->(m) WHERE m.x = 1 } RETURN n",
         "Return [n AS n]\n"
         "  Filter EXISTS { Filter (m.x = 1) <- Expand (n)-[:R]->(m) <- NodeScan n }\n"
         "    NodeScan n"},
        // INSERT creates every pattern; values may be any expression.
        {"INSERT (:Person {name: 'A'}), (b:Person {x: -1 + 2, y: [1, $p]})",
         "Return [_anon_0 AS _anon_0, b AS b]\n"
         "  Create (_anon_0:Person {name: 'A'}) (b:Person {x: (-1 + 2), y: [1, $p]})\n"
         "    Empty"},
        // CREATE reuses bound nodes and creates the rest, edges after nodes.
        {"MATCH (a) CREATE (a)-[:R {w: 1}]->(b)<-[e:S]-(:C)",
         "Return [b AS b, _anon_1 AS _anon_1]\n"
         "  Create (b) (_anon_1:C) (a)-[_anon_0:R {w: 1}]->(b) (_anon_1)-[e:S]->(b)\n"
         "    NodeScan a"},
        {"UNWIND [1, 2] AS x RETURN x",
         "Return [x AS x]\n"
         "  Unwind [1, 2] AS x\n"
         "    Empty"},
        {"RETURN 1 AS a UNION RETURN 2 AS a",
         "Distinct\n"
         "  Union\n"
         "    Return [1 AS a]\n"
         "      Empty\n"
         "    Return [2 AS a]\n"
         "      Empty"},
        // The WHERE of an OPTIONAL MATCH filters the optional side only.
        {"MATCH (a) OPTIONAL MATCH (a)-->(b) WHERE b.x = 1 RETURN b",
         "Return [b AS b]\n"
         "  Join Left on [a]\n"
         "    NodeScan a\n"
         "    Filter (b.x = 1)\n"
         "      Expand (a)-[]->(b)\n"
         "        NodeScan a"},
        {"DELETE n, m",
         "DeleteNode m\n"
         "  DeleteNode n\n"
         "    NodeScan n"},
    };
    for (const auto& c : cases) EXPECT_EQ(translated(c.query), c.plan) << c.query;
}

// Reads function kinds directly from the operator nodes rather than from the render.
TEST(Translator, FunctionsResolveToKinds) {
    // COUNT makes the RETURN aggregating, so the three other calls become group keys.
    auto plan = translate("MATCH (n) RETURN COUNT(n), toInt('1') AS i, Labels(n), toUpper('a') AS u");
    ASSERT_TRUE(plan);
    // Aggregated: Return <- Project <- Aggregate; the other calls sit in the Project.
    const auto& project = plan->root.input().as<ProjectOp>();
    const auto& aggregate = plan->root.input().input().as<AggregateOp>();
    // The upper-case COUNT still resolves to the Count kind.
    EXPECT_EQ(aggregate.aggregates.at(0).function, FunctionKind::Count);
    const auto& group = aggregate.group_by;
    // The group keys keep their written order: toInt, Labels, toUpper.
    ASSERT_EQ(group.size(), 3u);
    // toInt and toUpper resolve to the generic Scalar kind and keep their name, while labels has a
    // kind of its own.
    EXPECT_EQ(group[0].expression.function, FunctionKind::Scalar);
    EXPECT_EQ(group[1].expression.function, FunctionKind::Labels);
    EXPECT_EQ(group[2].expression.function, FunctionKind::Scalar);
    EXPECT_EQ(group[2].expression.name, "toUpper");
    // The Project holds the three group keys plus the count result.
    EXPECT_EQ(project.projections.size(), 4u);
    // Function names are case-insensitive; the default column name is lower case.
    EXPECT_EQ(plan->root.as<ReturnOp>().items[0].column, "count(...)");
}

TEST(Translator, Failures) {
    struct Case {
        std::string_view query;
        std::string_view display;
    };
    // Schema statements fail as an internal error, not a query error. SKIP and LIMIT are checked
    // in two steps: a non-constant expression fails as not constant, while a constant that is
    // negative, fractional or a string fails as not a non-negative integer.
    const Case cases[] = {
        {"INSERT (a)-[:R|S]->(b)",
         "Query error: semantic error: Exactly one relationship type must be specified for CREATE"},
        {"INSERT (a)-[:R]-(b)",
         "Query error: semantic error: Only directed relationships are supported in CREATE"},
        {"INSERT (n), (n)", "Query error: semantic error: Variable `n` already declared"},
        {"MATCH (n) CREATE (n:X)", "Query error: semantic error: Variable `n` already declared"},
        {"RETURN mystery(1) AS x", "Query error: semantic error: Unknown function 'mystery'"},
        {"RETURN size(1, 2) AS x",
         "Query error: semantic error: Wrong number of arguments for function 'size'"},
        {"RETURN toUpper(DISTINCT 'a') AS x",
         "Query error: semantic error: DISTINCT is only allowed in aggregate functions"},
        {"RETURN 1 AS a UNION RETURN 2 AS b",
         "Query error: semantic error: All sub queries in an UNION must have the same column names"},
        {"CREATE NODE TYPE X (a STRING)", "Internal error: Schema statements not yet supported"},
        {"MATCH (n) RETURN n SKIP n.x", "Query error: semantic error: SKIP must be a constant expression"},
        {"MATCH (n) RETURN n LIMIT -1",
         "Query error: semantic error: LIMIT must be a non-negative integer"},
        {"MATCH (n) RETURN n LIMIT 1.5",
         "Query error: semantic error: LIMIT must be a non-negative integer"},
        {"MATCH (n) RETURN n SKIP 'a'",
         "Query error: semantic error: SKIP must be a non-negative integer"},
    };
    // The first line: the message (a caret under the offending text follows).
    for (const auto& c : cases) {
        // Only the first line is compared. When the text has no newline, find returns npos and
        // substr keeps the whole string.
        std::string text = translated(c.query);
        EXPECT_EQ(text.substr(0, text.find('\n')), "error: " + std::string(c.display));
    }
    // Syntax errors pass through unchanged.
    auto plan = translate("MATCH (n) RTURN n");
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().query_error()->kind, QueryErrorKind::Syntax);
}

// Copies a plan that holds an EXISTS subquery and checks that the copy equals its source. It then
// edits only the copy's subquery.
TEST(Translator, PlansCopyDeeplyAndCompareStructurally) {
    auto plan = translate("MATCH (n) WHERE EXISTS { MATCH (n)-[:R]->(m) } RETURN n");
    ASSERT_TRUE(plan);
    LogicalPlan copy = *plan;
    EXPECT_EQ(copy, *plan);
    // Reaches through the Filter under the Return to the subquery plan of the copy's EXISTS
    // predicate.
    auto& exists = copy.root.input().as<FilterOp>().predicate;
    exists.subquery->as<ExpandOp>().edge_types = {"S"};
    // The copies differ after the edit, so equality compares subquery contents.
    EXPECT_NE(copy, *plan);
    // The source still reads R, so the copy owns its own subquery rather than sharing the
    // source's.
    EXPECT_EQ(plan->root.input().as<FilterOp>().predicate.subquery->as<ExpandOp>().edge_types,
              std::vector<std::string>{"R"});
}

}  // namespace
}  // namespace korvane::plan
