// Times opening a directory database that holds a checkpointed graph: reading and verifying the
// snapshot, loading it into the store, and closing again. Without a directory argument it first
// builds 100,000 nodes (two properties) and 1,000,000 edges (one property) in a temporary one.
// Usage: storage_open_bench [directory [rounds]]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine/database.h"

using namespace korvane;

namespace {

// Size of the graph built when no directory is given.
constexpr uint64_t kNodes = 100'000;
constexpr uint64_t kEdges = 1'000'000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills dir with the benchmark graph and returns false as soon as opening, any create call or the
// final close fails; ages run 0 to 89 by node index, names are "p" plus the index, and each edge's
// w is its own index.
bool build(const std::filesystem::path& dir) {
    auto db = Database::open(DatabaseConfig::on_disk(dir));
    if (!db) return false;
    const std::string labels[] = {"Person"};
    for (uint64_t i = 0; i < kNodes; ++i) {
        PropertyInput props{{"age", Value(static_cast<int64_t>(i % 90))},
                            {"name", Value(SharedText("p" + std::to_string(i)))}};
        if (!(*db)->create_node(labels, &props)) return false;
    }
    // Edge endpoints come from a fixed seed, so every built graph has the same shape.
    std::mt19937_64 rng(7);
    for (uint64_t i = 0; i < kEdges; ++i) {
        PropertyInput props{{"w", Value(static_cast<int64_t>(i))}};
        if (!(*db)->create_edge(NodeId{rng() % kNodes}, NodeId{rng() % kNodes}, "KNOWS", &props)) {
            return false;
        }
    }
    return bool((*db)->close());
}

}  // namespace

int main(int argc, char** argv) {
    // Without a directory argument the program builds its own graph in a temporary directory with
    // a random suffix and removes it at the end; a given directory is opened as it is and left in
    // place.
    const bool own = argc < 2;
    const std::filesystem::path dir = own ? std::filesystem::temp_directory_path() /
                                                ("korvane_open_bench_" +
                                                 std::to_string(std::random_device{}()))
                                          : std::filesystem::path(argv[1]);
    // Rounds default to 5; std::stoi throws on text that is not a number.
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    if (own && !build(dir)) {
        std::fprintf(stderr, "building the graph failed\n");
        return 1;
    }
    int rc = 0;
    // The loop stops at the first failed open, leaving rc at 1.
    for (int r = 0; r < rounds && rc == 0; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto db = Database::open(DatabaseConfig::on_disk(dir));
        if (!db) {
            std::fprintf(stderr, "open failed: %s\n", db.error().display().c_str());
            rc = 1;
            break;
        }
        // Taken before counting, so the "open" time excludes the counts and the close.
        const double opened = seconds_since(start);
        const uint64_t nodes = (*db)->node_count(), edges = (*db)->edge_count();
        (void)(*db)->close();
        db->reset();
        std::printf("open %.3f s, open + count + close %.3f s (%llu nodes, %llu edges)\n", opened,
                    seconds_since(start), static_cast<unsigned long long>(nodes),
                    static_cast<unsigned long long>(edges));
    }
    if (own) std::filesystem::remove_all(dir);
    return rc;
}
