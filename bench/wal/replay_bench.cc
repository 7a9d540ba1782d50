// Times writing a log of 1,000,000 data records through WalManager and recovering it.
// Each unit is one direct mutation: CreateNode, or SetNodeProperty, followed by its TxCommit.
// Usage: wal_replay_bench [directory]   (a temporary directory by default; it is removed)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "wal/wal_files.h"
#include "wal/wal_manager.h"

using namespace korvane;
using namespace korvane::wal;

namespace {

constexpr uint64_t kRecords = 1'000'000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Maps record index i to a mutation: even i creates node i / 2 with label Person, odd i sets that
// node's age to i % 97. For example i = 4 creates node 2 and i = 5 sets its age to 5, so every
// property write follows its node's creation.
WalRecord record_for(uint64_t i) {
    const uint64_t node = i / 2;
    if (i % 2 == 0) return CreateNode{NodeId(node), {SharedText("Person")}};
    return SetNodeProperty{NodeId(node), PropertyKey("age"), Value(static_cast<int64_t>(i % 97))};
}

// Opens the log in a directory main has just emptied, with a replay callback that accepts every
// record; each record is then appended as its own unit in auto-commit mode with batch syncing, and
// the timing includes the final close.
int write_log(const std::filesystem::path& db) {
    auto opened = open_wal_directory(db, [](const WalRecord&) -> Status { return {}; });
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", opened.error().display().c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kRecords; ++i) {
        // A one-record unit: one mutation, which the header pairs with its commit.
        WalRecord unit[] = {record_for(i)};
        if (auto st = opened->manager->append_unit(unit, kAutoCommitTx, SyncMode::Batch); !st) {
            std::fprintf(stderr, "append failed: %s\n", st.error().display().c_str());
            return 1;
        }
    }
    if (auto st = opened->manager->close(kAutoCommitTx, EpochId(0)); !st) return 1;
    double secs = seconds_since(start);
    std::printf("write:   %llu units in %.3f s (%.0f units/s)\n",
                static_cast<unsigned long long>(kRecords), secs, kRecords / secs);
    return 0;
}

int recover_log(const std::filesystem::path& db) {
    uint64_t handed = 0;
    auto start = std::chrono::steady_clock::now();
    // The callback counts the records handed to it and accepts each one.
    auto report = recover(db / kWalDirName, [&](const WalRecord&) -> Status {
        ++handed;
        return {};
    });
    double secs = seconds_since(start);
    if (!report) {
        std::fprintf(stderr, "recover failed: %s\n", report.error().display().c_str());
        return 1;
    }
    // The report counts frames read and data records replayed separately, and a rate is printed
    // for each.
    std::printf("recover: %llu frames read, %llu data records replayed in %.3f s "
                "(%.0f data records/s, %.0f frames/s)\n",
                static_cast<unsigned long long>(report->records_read),
                static_cast<unsigned long long>(report->records_replayed), secs,
                report->records_replayed / secs, report->records_read / secs);
    // A recovery that hands no record to the callback counts as a failure.
    return handed > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path db = argc > 1 ? std::filesystem::path(argv[1])
                                        : std::filesystem::temp_directory_path() /
                                              ("korvane_wal_bench_" +
                                               std::to_string(std::random_device{}()));
    // The directory is cleared first so the log starts empty, and it is removed again at the end,
    // including a directory given on the command line.
    std::filesystem::remove_all(db);
    int rc = write_log(db);
    if (rc == 0) rc = recover_log(db);
    std::filesystem::remove_all(db);
    return rc;
}
