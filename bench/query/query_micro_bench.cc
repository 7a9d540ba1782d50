// Times the query benchmark's five queries inside the engine (no Python), on the same shape
// of graph: Person nodes with age and city, random KNOWS edges. Prints each query's best time
// over a few runs. argv[1] scales the graph (1.0: 100,000 nodes, 1,000,000 edges); argv[2], a
// query number from 1, repeats that query 500 times instead (for a profiler); "plans" prints
// each query's logical plan. Built on request (target query_micro_bench); never run by ctest.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/database.h"
#include "plan/compile_query.h"

namespace {

constexpr const char* kQueries[] = {
    "MATCH (n:Person) WHERE n.age > 30 RETURN count(n)",
    "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(b)",
    "MATCH (a:Person)-[:KNOWS]->(b)-[:KNOWS]->(c) WHERE a.age < 20 RETURN count(c)",
    "MATCH (n:Person) RETURN n.city, count(n)",
    "MATCH (n:Person) RETURN n.age ORDER BY n.age DESC LIMIT 10",
};
constexpr const char* kCities[] = {"Lisbon", "Oslo", "Quito", "Lagos",
                                   "Hanoi",  "Perth", "Lima", "Riga"};
constexpr int kRuns = 7;

std::shared_ptr<korvane::Database> build(uint64_t people, uint64_t knows) {
    auto db = korvane::Database::open(korvane::DatabaseConfig{});
    if (!db) std::abort();
    std::mt19937_64 rng(11);
    const std::vector<std::string> labels{"Person"};
    for (uint64_t i = 0; i < people; ++i) {
        korvane::PropertyInput properties{{"age", korvane::Value(int64_t(1 + rng() % 89))},
                                          {"city", korvane::Value(kCities[rng() % 8])}};
        if (!(*db)->create_node(labels, &properties)) std::abort();
    }
    for (uint64_t i = 0; i < knows; ++i) {
        korvane::NodeId a{rng() % people};
        korvane::NodeId b{rng() % people};
        if (!(*db)->create_edge(a, b, "KNOWS")) std::abort();
    }
    return *db;
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string mode = argc > 2 ? argv[2] : "";
    const bool show_plans = mode == "plans";
    auto db = build(uint64_t(100'000 * scale), uint64_t(1'000'000 * scale));
    if (!mode.empty() && !show_plans) {
        const char* query = kQueries[(std::atoi(mode.c_str()) - 1) % 5];
        for (int i = 0; i < 500; ++i) {
            if (!db->execute(query, {})) return 1;
        }
        return 0;
    }
    for (const char* query : kQueries) {
        double best = 1e99;
        size_t rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            auto start = std::chrono::steady_clock::now();
            auto result = db->execute(query, {});
            std::chrono::duration<double, std::milli> elapsed =
                std::chrono::steady_clock::now() - start;
            if (!result) {
                std::printf("FAILED %s\n", query);
                return 1;
            }
            rows = result->rows.size();
            best = std::min(best, elapsed.count());
        }
        std::printf("%9.3f ms  %3zu rows  %s\n", best, rows, query);
        if (show_plans) {
            auto plan = korvane::plan::compile_query(query);
            if (plan) std::printf("%s\n", korvane::plan::render(plan->root).c_str());
        }
    }
    return 0;
}
