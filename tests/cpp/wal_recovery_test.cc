// Recovery over hand-made log files: which records are confirmed, how damage is handled.
#include <gtest/gtest.h>

#include <random>

#include "wal/checkpoint_metadata.h"
#include "wal/wal_files.h"
#include "wal_test_util.h"

namespace korvane::wal {
namespace {

using namespace korvane::wal::testing;

// Each test gets its own fresh directory and captures every diagnostic emitted while it runs.
// Because the directory is declared first, it is removed only after the capture has been torn
// down.
class WalRecoveryTest : public ::testing::Test {
protected:
    // Builds the path of the log file with this sequence number inside the test directory, so
    // tests never spell file names by hand.
    std::filesystem::path file(uint64_t sequence) const {
        return dir.path() / log_file_name(sequence);
    }
    // Writes only the bare frames, with no log header, and truncates any earlier file with the
    // same sequence. Cases that reuse sequence 0 therefore each see only their own log.
    void write_log(uint64_t sequence, const std::vector<WalRecord>& records) {
        write_file(file(sequence), frames(records));
    }

    TempDir dir;
    CapturedDiagnostics diagnostics;
};

// A frame around arbitrary payload bytes, with a correct length and checksum.
std::string frame_with_payload(const std::string& payload) {
    // Frame layout: a four-byte length, the payload, then a four-byte CRC of the payload. Both
    // integers are copied in host byte order, so a one-byte payload gives a nine-byte frame.
    const auto length = static_cast<uint32_t>(payload.size());
    const uint32_t crc = crc32_of(payload);
    return std::string(reinterpret_cast<const char*>(&length), 4) + payload +
           std::string(reinterpret_cast<const char*>(&crc), 4);
}

// The size check is an ASSERT, so a length mismatch returns from this helper before any indexing.
// Each mismatched record is then reported with the tag name of the record actually recovered.
void expect_records(const std::vector<WalRecord>& actual, const std::vector<WalRecord>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(actual[i] == expected[i]) << "record " << i << " is "
                                              << record_name(tag_of(actual[i]));
    }
}

// Only records confirmed by a later commit or checkpoint reach the visitor. An abort or checkpoint
// discards the unconfirmed records before it. In "abort drops the unit before it", four frames are
// read but only node(1) and commit(5) are handed over.
TEST_F(WalRecoveryTest, ConfirmedUnitsAndMarkersComeBackInOrder) {
    struct Case {
        const char* name;
        std::vector<WalRecord> log;
        std::vector<WalRecord> expected;
    };
    const Case cases[] = {
        {"commit then checkpoint",
         {node(0), node(1), commit(2), Checkpoint{TxId(2)}},
         {node(0), node(1), commit(2), Checkpoint{TxId(2)}}},
        {"abort drops the unit before it",
         {node(0), TxAbort{TxId(5)}, node(1), commit(5)},
         {node(1), commit(5)}},
        {"unconfirmed unit at the end", {node(0)}, {}},
        {"checkpoint drops the unit before it",
         {node(0), Checkpoint{TxId(1)}, node(1)},
         {Checkpoint{TxId(1)}}},
        {"new record kinds",
         {AddLabel{NodeId(0), SharedText("L")}, RemoveNodeProperty{NodeId(0), PropertyKey("p")},
          commit(1)},
         {AddLabel{NodeId(0), SharedText("L")}, RemoveNodeProperty{NodeId(0), PropertyKey("p")},
          commit(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_log(0, c.log);
        auto recovered = recover_all(dir.path());
        expect_records(recovered.records, c.expected);
        // records_read counts every frame in the file, including the records that were dropped.
        EXPECT_EQ(recovered.report.records_read, c.log.size());
    }
    EXPECT_TRUE(diagnostics.events.empty());
}

// The commit in file 1 confirms the records left open at the end of file 0, while node(2) stays
// unconfirmed. records_replayed is 2 although three records reach the visitor, so the commit is
// not counted there.
TEST_F(WalRecoveryTest, AUnitMayContinueIntoTheNextFile) {
    write_log(0, {node(0), node(1)});
    write_log(1, {commit(1), node(2)});
    auto recovered = recover_all(dir.path());
    expect_records(recovered.records, {node(0), node(1), commit(1)});
    EXPECT_EQ(recovered.report.units_confirmed, 1u);
    EXPECT_EQ(recovered.report.records_replayed, 2u);
    EXPECT_TRUE(recovered.report.unfinished_unit);
}

// Maxima come only from confirmed units. The CreateEdge contributes edge 3, and commit(7) gives
// the transaction maximum.
TEST_F(WalRecoveryTest, ReportsLargestCreatedIdentifiers) {
    write_log(0, {node(4), node(9), CreateEdge{EdgeId(3), NodeId(4), NodeId(9), SharedText("T")},
                  commit(7), node(50)});
    auto report = recover_all(dir.path()).report;
    EXPECT_EQ(report.max_node_id, NodeId(9));  // node 50 was never confirmed
    EXPECT_EQ(report.max_edge_id, EdgeId(3));
    EXPECT_EQ(report.max_tx_id, TxId(7));
}

// Recovery that is expected to fail; the error's display text.
std::string recovery_error(const std::filesystem::path& dir, RecoveryOptions options = {}) {
    // The visitor accepts everything, so any failure comes from recovery itself. If recovery
    // unexpectedly succeeds, the empty return makes the caller's comparison or find fail instead
    // of reading error() from a value.
    auto report = recover(dir, [](const WalRecord&) -> Status { return {}; }, options);
    EXPECT_FALSE(report.has_value());
    if (report) return "";
    EXPECT_EQ(report.error().kind(), Error::Kind::Storage) << report.error().display();
    return report.error().display();
}

// Checks that damage followed by intact frames is treated as corruption rather than a torn tail.
// The log holds two units, and second_unit is the offset where the second one starts.
TEST_F(WalRecoveryTest, DamageFollowedByIntactFramesIsCorruptionNotATornTail) {
    std::string log = frames({node(0), commit(1)});
    const size_t second_unit = log.size();
    log += frames({node(1), commit(2)});
    // Skips the third frame's four-byte length field and alters its second payload byte. Its
    // checksum then fails while commit(2) after it stays intact.
    log[second_unit + 4 + 1] ^= 0x40;  // a payload byte of the third frame
    struct Case {
        const char* name;
        std::string first;  // wal_00000000.log
        std::optional<std::string> second;
    };
    const Case cases[] = {
        {"intact frame later in the same file", log, std::nullopt},
        {"intact frame in the next file", log.substr(0, second_unit + 12),
         frames({node(2), commit(3)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file beforehand means each case starts with only the files it writes
        // itself.
        std::filesystem::remove(file(1));
        write_file(file(0), c.first);
        if (c.second) write_file(file(1), *c.second);
        // Taken before recovery so the test can prove that neither the failing run nor the salvage
        // run rewrites the file.
        const std::string before = read_file(file(0));

        EXPECT_EQ(recovery_error(dir.path()),
                  "Storage error: Storage corruption: log file \"" + file(0).string() +
                      "\" is damaged at offset " + std::to_string(second_unit) +
                      " (Storage error: Storage corruption: WAL checksum mismatch) and intact "
                      "records follow. Open with salvage to keep the records before it.");
        EXPECT_EQ(read_file(file(0)), before);  // recovery changes nothing on disk

        auto salvaged = recover_all(dir.path(), std::nullopt, true);
        expect_records(salvaged.records, {node(0), commit(1)});
        ASSERT_TRUE(salvaged.report.salvaged.has_value());
        // The dropped count includes file 0 itself, even though its prefix before the damage was
        // kept.
        EXPECT_EQ(salvaged.report.dropped_files.size(), c.second ? 2u : 1u);
        EXPECT_FALSE(salvaged.report.unfinished_unit);
    }
}

// Flipping the final byte breaks only the last frame's checksum, and nothing intact follows it.
// The unit node(1), node(2) is lost without an error, yet the file is still marked damaged.
TEST_F(WalRecoveryTest, ATornTailLosesOnlyItsUnfinishedUnit) {
    std::string log = frames({node(0), commit(1), node(1), node(2)});
    log[log.size() - 1] ^= 0x01;  // checksum of the last record
    write_file(file(0), log);
    auto recovered = recover_all(dir.path());
    expect_records(recovered.records, {node(0), commit(1)});
    EXPECT_TRUE(recovered.report.unfinished_unit);
    EXPECT_TRUE(recovered.report.files[0].damaged);
}

// Each file name that does not match the log's exact naming pattern is skipped with one
// diagnostic, giving four events here. Reading any of these copies would replay the unit a second
// time.
TEST_F(WalRecoveryTest, OnlyTheLogsOwnNamesAreRead) {
    write_log(0, {node(0), commit(1)});
    const std::string copy = read_file(file(0));
    for (const char* name : {"wal_00000000 copy.log", "backup.log", "wal_0.log", "wal_+1.log"}) {
        write_file(dir.path() / name, copy);
    }
    auto recovered = recover_all(dir.path());
    expect_records(recovered.records, {node(0), commit(1)});  // never applied twice
    EXPECT_EQ(diagnostics.events.size(), 4u);
}

// Files 0 and 2 exist without file 1, so the error names file 1. Salvage keeps only what precedes
// the gap.
TEST_F(WalRecoveryTest, TheSequenceMustBeUnbroken) {
    write_log(0, {node(0), commit(1)});
    write_log(2, {node(2), commit(3)});
    EXPECT_NE(recovery_error(dir.path()).find("log file \"" + file(1).string() + "\" is missing"),
              std::string::npos);
    auto salvaged = recover_all(dir.path(), std::nullopt, true);
    expect_records(salvaged.records, {node(0), commit(1)});

    // After a snapshot the log must go on right after the files it covers.
    EXPECT_EQ(recover_all(dir.path(), 1).records.size(), 2u);
    // With only sequence 0 covered, file 1 is expected next and is missing.
    EXPECT_NE(recovery_error(dir.path(), {0, false}).find("is missing"), std::string::npos);
    // Without a covered sequence the log must begin at file 0, so removing it is an error even
    // though file 2 is present.
    std::filesystem::remove(file(0));
    EXPECT_NE(recovery_error(dir.path()).find(log_file_name(0) + "\" is missing"),
              std::string::npos);
}

TEST_F(WalRecoveryTest, ALogFileThatIsASymbolicLinkIsRefused) {
    // The link target is never created, yet the link is still refused.
    std::filesystem::create_symlink(dir.path() / "elsewhere.bin", file(0));
    EXPECT_NE(recovery_error(dir.path()).find("is a symbolic link"), std::string::npos);
}

// The first frames are built only to measure the offset of node(7), the third frame. A Storage
// error returned by the visitor comes back with that file and offset appended.
TEST_F(WalRecoveryTest, AVisitorsStorageErrorNamesFileAndOffset) {
    const std::string first = frames({node(0), commit(1)});
    write_log(0, {node(0), commit(1), node(7), commit(2)});
    auto report = recover(dir.path(), [](const WalRecord& r) -> Status {
        if (r == node(7)) return fail(Error::storage({StorageError::Kind::Corruption, "too big"}));
        return {};
    });
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().display(),
              "Storage error: Storage corruption: too big (record in \"" + file(0).string() +
                  "\" at offset " + std::to_string(first.size()) + ")");
}

TEST_F(WalRecoveryTest, DamagedFramesGiveWarningsWithTheirErrors) {
    // The payload is one byte that the decoder rejects as a record tag, while its length and CRC
    // are both valid.
    std::string bad_tag = frame_with_payload(std::string(1, '\x0D'));
    struct Case {
        const char* name;
        std::string tail;
        const char* error_prefix;
    };
    // The three tails are a bad tag, the first nine bytes of a frame, and a length field larger
    // than the rest of the file. In each case the earlier unit survives and exactly one warning
    // carries the underlying error's kind.
    const Case cases[] = {
        {"tag 13", bad_tag, "Serialization error: "},
        {"frame cut short", frames({node(1)}).substr(0, 9), "I/O error: "},
        {"length beyond the file", std::string("\xFF\xFF\xFF\x7F\x01\x02\x03\x04", 8),
         "I/O error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every case so the count of one applies to that case alone.
        diagnostics.events.clear();
        write_file(file(0), frames({node(0), commit(1)}) + c.tail);
        auto recovered = recover_all(dir.path());
        expect_records(recovered.records, {node(0), commit(1)});
        ASSERT_EQ(diagnostics.events.size(), 1u);
        EXPECT_EQ(diagnostics.events[0].first, LogLevel::Warning);
        EXPECT_NE(diagnostics.events[0].second.find(c.error_prefix), std::string::npos)
            << diagnostics.events[0].second;
    }
}

TEST_F(WalRecoveryTest, StrayTrailingBytesAreIgnoredSilently) {
    const std::string good = frames({node(0), commit(1)});
    // Two zero bytes are fewer than the four-byte length field that starts a frame. They raise no
    // warning and do not mark the file damaged, but they count toward size and not toward
    // good_length.
    write_file(file(0), good + std::string(2, '\0'));
    auto recovered = recover_all(dir.path());
    expect_records(recovered.records, {node(0), commit(1)});
    EXPECT_TRUE(diagnostics.events.empty());
    EXPECT_FALSE(recovered.report.files[0].damaged);
    EXPECT_EQ(recovered.report.files[0].good_length, good.size());
    EXPECT_EQ(recovered.report.files[0].size, good.size() + 2);
}

TEST_F(WalRecoveryTest, CheckpointMetadataIsReadAndAnnounced) {
    // The second field becomes the report's log_sequence. No log files exist, yet recovery still
    // succeeds and emits one Info line.
    ASSERT_TRUE(write_checkpoint_metadata(dir.path(), {EpochId(0), 3, 0, TxId(2)}));
    auto recovered = recover_all(dir.path());
    ASSERT_TRUE(recovered.report.checkpoint.has_value());
    EXPECT_EQ(recovered.report.checkpoint->log_sequence, 3u);
    ASSERT_EQ(diagnostics.events.size(), 1u);
    EXPECT_EQ(diagnostics.events[0].first, LogLevel::Info);
    EXPECT_EQ(diagnostics.events[0].second,
              "Recovering from checkpoint at epoch EpochId(0), starting from log sequence 3");
}

// Uses no fixture, so each case builds its own directory and diagnostics are not captured. A
// directory occupying log file 0's name yields an Io error rather than a Storage error.
TEST(WalRecovery, UnreadableFilesEndRecoveryWithAnError) {
    using Path = std::filesystem::path;
    struct Case {
        const char* name;
        std::function<void(const Path&)> damage;
        Error::Kind kind;
    };
    const Case cases[] = {
        {"log file is a directory",
         [](const Path& d) { std::filesystem::create_directory(d / log_file_name(0)); },
         Error::Kind::Io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.damage(dir.path());
        auto report = recover(dir.path(), [](const WalRecord&) -> Status { return {}; });
        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(report.error().kind(), c.kind) << report.error().display();
    }
}

TEST_F(WalRecoveryTest, DamagedCheckpointMetadataIsNotNeededToRecover) {
    write_log(0, {node(0), commit(1)});
    // The metadata is first a two-byte file, then a directory. The second damage must remove that
    // file because create_directory does not replace it. Both times the two log records are still
    // recovered.
    for (auto damage : {std::function<void()>([&] {
                            write_file(dir.path() / kCheckpointFileName, std::string("\x00\x01", 2));
                        }),
                        std::function<void()>([&] {
                            std::filesystem::remove(dir.path() / kCheckpointFileName);
                            std::filesystem::create_directory(dir.path() / kCheckpointFileName);
                        })}) {
        damage();
        auto recovered = recover_all(dir.path());
        EXPECT_TRUE(recovered.report.checkpoint_unreadable);
        EXPECT_EQ(recovered.records.size(), 2u);
    }
}

// The visitor fails on commit(1), and seen staying at 2 shows no later record is visited. An
// Internal error is passed through without the file and offset that a Storage error receives.
TEST_F(WalRecoveryTest, AVisitorErrorStopsRecovery) {
    write_log(0, {node(0), commit(1), node(1), commit(2)});
    int seen = 0;
    auto report = recover(dir.path(), [&](const WalRecord&) -> Status {
        if (++seen == 2) return fail(Error::internal("replay failed"));
        return {};
    });
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().display(), "Internal error: replay failed");
    EXPECT_EQ(seen, 2);
}

// A directory that does not exist is a successful, empty recovery rather than an error.
TEST_F(WalRecoveryTest, MissingDirectoryGivesAnEmptyReport) {
    auto recovered = recover_all(dir.path() / "absent");
    EXPECT_TRUE(recovered.records.empty());
    EXPECT_TRUE(recovered.report.files.empty());
}

// Builds forty units of three records each: the node, its property, then its commit.
TEST_F(WalRecoveryTest, RandomDamageIsReportedOrLeavesAPrefixOfWholeUnits) {
    std::vector<WalRecord> log;
    for (uint64_t i = 0; i < 40; ++i) {
        log.push_back(node(i, {"L"}));
        log.push_back(SetNodeProperty{NodeId(i), PropertyKey("v"),
                                      Value::list({Value(int64_t(i)), Value("x")})});
        log.push_back(commit(i));
    }
    const std::string clean = frames(log);
    // A fixed seed makes all 300 rounds reproducible.
    std::mt19937 rng(7);
    auto check_prefix = [](const std::vector<WalRecord>& records) {
        // Whatever survives is a prefix of the units: node i, its property, its commit.
        ASSERT_EQ(records.size() % 3, 0u);
        for (size_t i = 0; i < records.size(); i += 3) {
            EXPECT_TRUE(records[i] == node(i / 3, {"L"}));
            EXPECT_TRUE(records[i + 2] == commit(i / 3));
        }
    };
    for (int round = 0; round < 300; ++round) {
        std::string damaged = clean;
        // One to four random bytes are overwritten, then the file is cut to a random length from 0
        // up to its full size. Recovery must either fail with a Storage error or keep whole units.
        // Salvage must always succeed, because recover_all expects success, and keep a prefix of
        // whole units.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
        damaged.resize(rng() % (damaged.size() + 1));
        write_file(file(0), damaged);
        auto report = recover(dir.path(), [](const WalRecord&) -> Status { return {}; });
        if (report) {
            check_prefix(recover_all(dir.path()).records);
        } else {
            EXPECT_EQ(report.error().kind(), Error::Kind::Storage);
        }
        check_prefix(recover_all(dir.path(), std::nullopt, true).records);
    }
}

}  // namespace
}  // namespace korvane::wal
