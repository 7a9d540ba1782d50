// Times the GQL front end (parse, translate, bind, optimise) on typical one-line queries.
// Built on request (target gql_frontend_bench); prints microseconds per query.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "plan/compile_query.h"

int main() {
    constexpr std::string_view kQueries[] = {
        "MATCH (n:Person) WHERE n.age > $min RETURN n.name",
        "MATCH (a:Person)-[:KNOWS]->(b:Person {city: 'Oslo'}) WHERE a.age > 30 RETURN b.name "
        "ORDER BY b.name LIMIT 10",
        "MATCH (n:Person) RETURN n.city, count(n) AS c ORDER BY c DESC",
        "INSERT (:Person {name: 'Ada', age: 36})",
    };
    constexpr int kRounds = 20000;
    for (auto query : kQueries) {
        size_t failures = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            if (!korvane::plan::compile_query(query)) ++failures;
        }
        std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%8.2f us  %s%s\n", elapsed.count() / kRounds, std::string(query).c_str(),
                    failures ? "  (FAILED)" : "");
    }
    return 0;
}
