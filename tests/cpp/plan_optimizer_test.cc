#include <gtest/gtest.h>

#include <string>

#include "plan/compile_query.h"
#include "plan/translator.h"

namespace korvane::plan {
namespace {

std::string optimized(std::string_view query) {
    auto plan = compile_query(query);
    if (!plan) return "error: " + plan.error().display();
    return render(plan->root);
}

struct PushCase {
    std::string_view query;
    std::string_view plan;
};

TEST(Optimizer, PushDownDecisions) {
    const PushCase cases[] = {
        // Below the expand when only the start node is read; above when the target is.
        {"MATCH (a)-[:R]->(b) WHERE a.age > 30 RETURN b",
         "Return [b AS b]\n"
         "  Expand (a)-[:R]->(b)\n"
         "    Filter (a.age > 30)\n"
         "      NodeScan a"},
        {"MATCH (a)-[:R]->(b) WHERE b.age > 30 RETURN b",
         "Return [b AS b]\n"
         "  Filter (b.age > 30)\n"
         "    Expand (a)-[:R]->(b)\n"
         "      NodeScan a"},
        {"MATCH (a)-[:R]->(b) WHERE a.x = b.x RETURN b",
         "Return [b AS b]\n"
         "  Filter (a.x = b.x)\n"
         "    Expand (a)-[:R]->(b)\n"
         "      NodeScan a"},
        // Through several expands and past the pattern's own filters.
        {"MATCH (a)-[:R]->(b:B)-[:S]->(c) WHERE a.x = 1 RETURN c",
         "Return [c AS c]\n"
         "  Expand (b)-[:S]->(c)\n"
         "    Filter haslabel(b, 'B')\n"
         "      Expand (a)-[:R]->(b)\n"
         "        Filter (a.x = 1)\n"
         "          NodeScan a"},
        // Into the side of a join that binds every variable read.
        {"MATCH (a) MATCH (b) WHERE a.x = 1 RETURN a, b",
         "Return [a AS a, b AS b]\n"
         "  Join Cross\n"
         "    Filter (a.x = 1)\n"
         "      NodeScan a\n"
         "    NodeScan b"},
        {"MATCH (a), (b) WHERE b.x = 1 RETURN a",
         "Return [a AS a]\n"
         "  Join Cross\n"
         "    NodeScan a\n"
         "    Filter (b.x = 1)\n"
         "      NodeScan b"},
        {"MATCH (a) MATCH (b) WHERE a.x = b.x RETURN a, b",
         "Return [a AS a, b AS b]\n"
         "  Filter (a.x = b.x)\n"
         "    Join Cross\n"
         "      NodeScan a\n"
         "      NodeScan b"},
        // A conjunction splits: each conjunct filters the side that binds what it reads, and
        // conjuncts meeting at one place keep their written order.
        {"MATCH (a), (b) WHERE id(a) = 1 AND id(b) = 2 RETURN a",
         "Return [a AS a]\n"
         "  Join Cross\n"
         "    Filter (id(a) = 1)\n"
         "      NodeScan a\n"
         "    Filter (id(b) = 2)\n"
         "      NodeScan b"},
        {"MATCH (a)-[:R]->(b) WHERE a.x <> 0 AND b.y = 1 AND 6 / a.x > 1 AND a.x < b.y RETURN b",
         "Return [b AS b]\n"
         "  Filter ((b.y = 1) AND (a.x < b.y))\n"
         "    Expand (a)-[:R]->(b)\n"
         "      Filter ((a.x <> 0) AND ((6 / a.x) > 1))\n"
         "        NodeScan a"},
        {"MATCH p = shortestPath((a)-[:R*]->(b)) WHERE id(a) = $s AND id(b) = $t RETURN p",
         "Return [p AS p]\n"
         "  Expand (a)-[:R*1..]->(_anon_0)\n"
         "    Join Cross\n"
         "      Filter (id(a) = $s)\n"
         "        NodeScan a\n"
         "      Filter (id(b) = $t)\n"
         "        NodeScan b"},
        // An OR is one predicate: it stays where all its variables are bound.
        {"MATCH (a), (b) WHERE id(a) = 1 OR id(b) = 2 RETURN a",
         "Return [a AS a]\n"
         "  Filter ((id(a) = 1) OR (id(b) = 2))\n"
         "    Join Cross\n"
         "      NodeScan a\n"
         "      NodeScan b"},
        // A predicate without variables passes expands but stops above joins and scans.
        {"MATCH (a)-[:R]->(b) WHERE 1 = 1 RETURN b",
         "Return [b AS b]\n"
         "  Expand (a)-[:R]->(b)\n"
         "    Filter (1 = 1)\n"
         "      NodeScan a"},
        {"MATCH (a), (b) WHERE 1 = 1 RETURN a",
         "Return [a AS a]\n"
         "  Filter (1 = 1)\n"
         "    Join Cross\n"
         "      NodeScan a\n"
         "      NodeScan b"},
        // A projection passes variables it carries on under their own id, not aliases.
        {"MATCH (n) WITH n WHERE n.age > 3 RETURN n",
         "Return [n AS n]\n"
         "  Project [n AS n]\n"
         "    Filter (n.age > 3)\n"
         "      NodeScan n"},
        {"MATCH (n) WITH n.age AS x WHERE x > 3 RETURN x",
         "Return [x AS x]\n"
         "  Filter (x > 3)\n"
         "    Project [n.age AS x]\n"
         "      NodeScan n"},
        {"MATCH (n) WITH n AS m WHERE m.age > 3 RETURN m",
         "Return [m AS m]\n"
         "  Filter (m.age > 3)\n"
         "    Project [n AS m]\n"
         "      NodeScan n"},
        // Never below an aggregation (a grouped variable passes the projection above it), and
        // never into or under a left join.
        {"MATCH (n) WITH n, count() AS c WHERE n.x = 1 RETURN n",
         "Return [n AS n]\n"
         "  Project [n AS n, _anon_0 AS c]\n"
         "    Filter (n.x = 1)\n"
         "      Aggregate group [n AS n] compute [count() AS _anon_0]\n"
         "        NodeScan n"},
        // The WHERE of an OPTIONAL MATCH that reads the required part: the optional rows
        // extend the required ones and join back on them, so no required row is lost.
        {"MATCH (a) OPTIONAL MATCH (b) WHERE a.x = 1 RETURN a",
         "Return [a AS a]\n"
         "  Join Left on [a] nulls match\n"
         "    NodeScan a\n"
         "    Distinct\n"
         "      Join Cross\n"
         "        Filter (a.x = 1)\n"
         "          NodeScan a\n"
         "        NodeScan b"},
        // EXISTS reads the outer variables its subquery names: it stays above the expand
        // that binds b, while a subquery naming no outer variable may sink to the scan.
        {"MATCH (a)-[:R]->(b) WHERE EXISTS { MATCH (b)-[:S]->(c) } RETURN a",
         "Return [a AS a]\n"
         "  Filter EXISTS { Expand (b)-[:S]->(c) <- NodeScan b }\n"
         "    Expand (a)-[:R]->(b)\n"
         "      NodeScan a"},
        {"MATCH (a)-[:R]->(b) WHERE EXISTS { MATCH (x)-[]->(y) WHERE y.v = b.v } RETURN a",
         "Return [a AS a]\n"
         "  Filter EXISTS { Filter (y.v = b.v) <- Expand (x)-[]->(y) <- NodeScan x }\n"
         "    Expand (a)-[:R]->(b)\n"
         "      NodeScan a"},
        {"MATCH (a)-[:R]->(b) WHERE EXISTS { MATCH (z)-[:S]->() } RETURN a",
         "Return [a AS a]\n"
         "  Expand (a)-[:R]->(b)\n"
         "    Filter EXISTS { Expand (z)-[:S]->(_anon_0) <- NodeScan z }\n"
         "      NodeScan a"},
        // Never below a sort, skip or limit.
        // WITH's WHERE filters the projected rows; it does not pass DISTINCT.
        {"MATCH (n) WITH DISTINCT n WHERE n.x = 1 RETURN n",
         "Return [n AS n]\n"
         "  Filter (n.x = 1)\n"
         "    Distinct\n"
         "      Project [n AS n]\n"
         "        NodeScan n"},
    };
    for (const auto& c : cases) EXPECT_EQ(optimized(c.query), c.plan) << c.query;
}

TEST(Optimizer, PlanWithoutFilterKeepsItsShape) {
    auto plan = compile_query("MATCH (a)-[:R]->(b) MATCH (b)-[]->(c) RETURN a, c ORDER BY a.x");
    ASSERT_TRUE(plan);
    auto unoptimized = translate("MATCH (a)-[:R]->(b) MATCH (b)-[]->(c) RETURN a, c ORDER BY a.x");
    ASSERT_TRUE(unoptimized);
    EXPECT_EQ(render(plan->root), render(unoptimized->root));
}

}  // namespace
}  // namespace korvane::plan
