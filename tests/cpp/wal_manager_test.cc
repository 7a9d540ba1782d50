// The log writer on real files: units, closing records, rotation, batching, tail repair and
// write failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/resource.h>

#include <csignal>

#include "wal/checkpoint_metadata.h"
#include "wal/file_layer.h"
#include "wal/wal_files.h"
#include "wal/wal_manager.h"
#include "wal_test_util.h"

namespace korvane::wal {
namespace {

using namespace korvane::wal::testing;

// Options under which nothing is forced to disk unless asked.
constexpr WalOptions kNoBatchSync{std::chrono::hours(1), 1'000'000, kMaxLogSize};

// Each test gets its own temporary directory. The log lives in its kWalDirName subdirectory, and
// diagnostics are captured so that tests can require that no warning was logged.
class WalManagerTest : public ::testing::Test {
protected:
    std::filesystem::path wal_dir() const { return dir.path() / kWalDirName; }
    std::filesystem::path log(uint64_t sequence) const {
        return wal_dir() / log_file_name(sequence);
    }

    // Opens with a replay callback that accepts every record. On failure the test is marked failed
    // and nullptr is returned, so callers check before using the pointer.
    std::unique_ptr<WalManager> open(WalOptions options = {}) {
        auto opened = open_wal_directory(dir.path(), [](const WalRecord&) -> Status { return {}; },
                                         options);
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().display());
        return opened ? std::move(opened->manager) : nullptr;
    }

    // Opens as after a snapshot that covers the files up to `covered`.
    std::unique_ptr<WalManager> open_after(uint64_t covered) {
        // The first RecoveryOptions field is the last sequence a snapshot already covers, so files
        // up to it are skipped.
        auto opened = open_wal_directory(dir.path(), [](const WalRecord&) -> Status { return {}; },
                                         {}, RecoveryOptions{covered, false});
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().display());
        return opened ? std::move(opened->manager) : nullptr;
    }

    // Appends one unit under the given transaction id, Batch mode by default, and fails the test
    // if the call returns an error.
    static void append(WalManager& wal, std::vector<WalRecord> records, uint64_t tx = 1,
                       SyncMode mode = SyncMode::Batch) {
        auto st = wal.append_unit(records, TxId(tx), mode);
        EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().display());
    }

    TempDir dir;
    CapturedDiagnostics diagnostics;
};

TEST_F(WalManagerTest, UnitsAndClosingRecordsSurviveReopening) {
    // Opening alone creates log file 0.
    auto wal = open();
    ASSERT_TRUE(wal);
    EXPECT_TRUE(std::filesystem::exists(log(0)));
    append(*wal, {node(0, {"Person"}), SetNodeProperty{NodeId(0), PropertyKey("n"), Value("a")}});
    append(*wal, {node(1)}, 2, SyncMode::Force);
    // Closing appends a commit for the given transaction and a Checkpoint record, which is why
    // commit(2) appears twice in the list below. It also writes checkpoint metadata holding the
    // epoch, the transaction and the current sequence.
    ASSERT_TRUE(wal->close(TxId(2), EpochId(5)));
    EXPECT_TRUE(wal->is_closed());

    auto recovered = recover_all(wal_dir());
    const std::vector<WalRecord> expected = {
        node(0, {"Person"}), SetNodeProperty{NodeId(0), PropertyKey("n"), Value("a")}, commit(1),
        node(1), commit(2), commit(2), Checkpoint{TxId(2)}};
    ASSERT_EQ(recovered.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(recovered.records[i] == expected[i]);
    ASSERT_TRUE(recovered.report.checkpoint.has_value());
    EXPECT_EQ(recovered.report.checkpoint->epoch, EpochId(5));
    EXPECT_EQ(recovered.report.checkpoint->tx_id, TxId(2));
    EXPECT_EQ(recovered.report.checkpoint->log_sequence, 0u);
    EXPECT_GT(recovered.report.checkpoint->timestamp_ms, 0u);
    EXPECT_FALSE(recovered.report.unfinished_unit);
}

TEST_F(WalManagerTest, ClosedWriterRefusesAppendsAndClosesTwiceHarmlessly) {
    auto wal = open();
    ASSERT_TRUE(wal->close(TxId(1), EpochId(0)));
    // A second close succeeds without doing anything harmful.
    EXPECT_TRUE(wal->close(TxId(1), EpochId(0)));
    auto st = wal->append_unit(std::vector<WalRecord>{node(0)}, TxId(1), SyncMode::Batch);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().display(), "Internal error: WAL writer not available");
}

TEST_F(WalManagerTest, UnitsHoldDataRecordsOnly) {
    auto wal = open();
    // A unit holds data records only: the writer adds the closing commit itself, and a commit
    // passed in is refused as Internal.
    auto st = wal->append_unit(std::vector<WalRecord>{commit(3)}, TxId(1), SyncMode::Batch);
    EXPECT_EQ(st.error().kind(), Error::Kind::Internal);
}

TEST_F(WalManagerTest, ABatchedUnitIsInTheFileWhenAppendReturns) {
    // A crash of the process right after the call must not lose it: only the disk sync waits.
    auto wal = open(kNoBatchSync);
    append(*wal, {node(0)});
    // Each unit reads back as its records plus one commit: one node gives 2 records, and three
    // units give 6.
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 2u);
    append(*wal, {node(1)}, 1, SyncMode::Force);
    append(*wal, {node(2)});
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 6u);
}

TEST_F(WalManagerTest, AnIdleWritersBatchReachesTheFileAfterTheInterval) {
    // The interval is 20 ms, and the polling below waits up to 200 × 10 ms, so the background
    // write has about two seconds to appear.
    auto wal = open(WalOptions{std::chrono::milliseconds(20), 1'000'000, kMaxLogSize});
    append(*wal, {node(0)});
    // No further append: the background thread writes and syncs the batch on its own.
    for (int i = 0; i < 200 && recover_all(wal_dir()).records.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 2u);
}

TEST_F(WalManagerTest, TheRecordCountLimitWritesTheBatch) {
    // Only the limit of 4 records can trigger a sync here, because the one-hour interval never
    // elapses during the test.
    auto wal = open(WalOptions{std::chrono::hours(1), 4, kMaxLogSize});
    append(*wal, {node(0)});  // 2 records since the last sync
    append(*wal, {node(1)});  // 4: the batch is synced
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 4u);
}

TEST_F(WalManagerTest, RotationMovesToTheNextSequenceBetweenUnits) {
    // A 64-byte size limit is small enough that files rotate repeatedly while the ten units are
    // written.
    auto wal = open(WalOptions{kSyncInterval, kSyncMaxRecords, 64});
    for (uint64_t i = 0; i < 10; ++i) append(*wal, {node(i, {"Label"})}, i + 1);
    EXPECT_GT(wal->current_sequence(), 0u);
    ASSERT_TRUE(wal->close(TxId(10), EpochId(0)));

    auto files = list_log_files(wal_dir());
    ASSERT_EQ(files.size(), wal->current_sequence() + 1);
    // Rotation happens only between units, and files are numbered contiguously from 0 up to the
    // current sequence.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].filename(), log_file_name(i));
    auto recovered = recover_all(wal_dir());
    EXPECT_EQ(recovered.report.units_confirmed, 11u);  // ten units and the closing commit
    EXPECT_EQ(recovered.report.max_node_id, NodeId(9));
    // The checkpoint written by close records the file that was current at the time.
    EXPECT_EQ(recovered.report.checkpoint->log_sequence, wal->current_sequence());
}

TEST_F(WalManagerTest, AppendingResumesInTheLargestSequence) {
    std::filesystem::create_directories(wal_dir());
    // Files 11 and 12 exist, and open_after(10) treats everything up to 10 as covered.
    write_file(wal_dir() / "wal_7.log", "");  // not a name the log writes: ignored
    write_file(log(11), "");
    write_file(log(12), headed_log(12, {node(0), commit(1)}));
    auto wal = open_after(10);
    EXPECT_EQ(wal->current_sequence(), 12u);
    append(*wal, {node(1)}, 2, SyncMode::Force);
    // Reading from sequence 10 on sees the empty file 11, the two records in file 12 and the new
    // unit with its commit: 4 records.
    EXPECT_EQ(recover_all(wal_dir(), 10).records.size(), 4u);
}

TEST_F(WalManagerTest, StartingANewFileLeavesTheOldOneWhole) {
    auto wal = open();
    append(*wal, {node(0)});
    // start_new_file returns the sequence of the file it left, here 0. It moves to the next
    // sequence and resets the byte count.
    auto left = wal->start_new_file();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(*left, 0u);
    EXPECT_EQ(wal->current_sequence(), 1u);
    EXPECT_EQ(wal->bytes_since_new_file(), 0u);
    append(*wal, {node(1)});
    EXPECT_GT(wal->bytes_since_new_file(), 0u);
    wal.reset();
    // With 0 as the covered sequence, only file 1 is read.
    EXPECT_EQ(recover_all(wal_dir(), 0).records.size(), 2u);  // only the file after the first
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 4u);
}

TEST_F(WalManagerTest, ADamagedTailIsCutBackBeforeAppending) {
    // good is a headed file holding one confirmed unit. old_good holds the same frames with no
    // header, in the earlier format.
    const std::string good = headed_log(0, {node(0), commit(1)});
    const std::string old_good = frames({node(0), commit(1)});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case ends in bytes that follow the last commit: stray or cut frames, or data records
    // that no commit confirms.
    const Case cases[] = {
        {"stray bytes", good + std::string(3, '\x01')},
        {"frame cut short", headed_log(0, {node(0), commit(1), node(1)}).substr(0, good.size() + 7)},
        {"unconfirmed records", headed_log(0, {node(0), commit(1), node(1), node(2)})},
        {"unconfirmed record then damage",
         headed_log(0, {node(0), commit(1), node(1)}) + std::string(6, '\x7F')},
        {"old format, frame cut short", old_good + frames({node(1)}).substr(0, 7)},
        {"old format, unconfirmed records", old_good + frames({node(1), node(2)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(wal_dir());
        std::filesystem::create_directories(wal_dir());
        write_file(log(0), c.bytes);
        auto wal = open();
        ASSERT_TRUE(wal);
        // A Force append makes node(9) and its commit durable before the writer is dropped.
        append(*wal, {node(9)}, 9, SyncMode::Force);
        wal.reset();

        diagnostics.events.clear();
        auto recovered = recover_all(wal_dir());
        // The streamed message is evaluated only when the expectation fails, which happens only
        // when events is non-empty, so reading element 0 there is in range.
        EXPECT_TRUE(diagnostics.events.empty()) << diagnostics.events[0].second;
        // Only the confirmed unit and the new one read back, as node(0), commit(1), node(9),
        // commit(9), with no damaged last file and no unit left open.
        ASSERT_EQ(recovered.records.size(), 4u);
        EXPECT_TRUE(recovered.records[2] == node(9));
        EXPECT_FALSE(recovered.report.files.back().damaged);
        EXPECT_FALSE(recovered.report.unfinished_unit);
    }
}

TEST_F(WalManagerTest, APathThatCannotBeCreatedIsAClearIoError) {
    // A regular file sits where a directory is needed, so creating the path beneath it must fail.
    write_file(dir.path() / "plain_file", "x");
    const auto path = dir.path() / "plain_file" / "db";
    auto opened = open_wal_directory(path, [](const WalRecord&) -> Status { return {}; });
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), Error::Kind::Io);
    // The message names the failing condition and quotes the full path.
    EXPECT_EQ(opened.error().display(), "I/O error: Not a directory: \"" + path.string() + "\"");
}

// Lowers the file size limit for the scope so that writes fail with EFBIG.
class FileSizeLimit {
public:
    // Lowers only the soft limit. It ignores SIGXFSZ because the default action of that POSIX
    // signal ends the process; ignored, a write past the limit fails with EFBIG instead.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the saved limit and signal handler, so later tests write normally.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(WalManagerTest, AFailedWriteLeavesNoTraceOfTheUnit) {
    auto wal = open();
    append(*wal, {node(0)}, 1, SyncMode::Force);
    // A unit larger than the space reserved so far, in a file that may not grow.
    std::vector<WalRecord> big;
    // 120 labels of 10,000 bytes make a unit of about 1.2 MB.
    for (uint64_t i = 1; i <= 120; ++i) big.push_back(node(i, {std::string(10'000, 'L')}));
    {
        FileSizeLimit limit(kLogChunkSize);
        // Under the limit, growing the file fails, so this Force append must return an Io error.
        auto st = wal->append_unit(big, TxId(2), SyncMode::Force);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().kind(), Error::Kind::Io);
    }
    // The writer stays usable after the failure, and the next unit follows the first one directly.
    append(*wal, {node(500)}, 3, SyncMode::Force);
    wal.reset();

    auto recovered = recover_all(wal_dir());
    // Only node(0), commit(1), node(500) and commit(3) remain: nothing of the failed unit is
    // visible, and no diagnostic was logged.
    ASSERT_EQ(recovered.records.size(), 4u);
    EXPECT_TRUE(recovered.records[0] == node(0));
    EXPECT_TRUE(recovered.records[2] == node(500));
    EXPECT_TRUE(diagnostics.events.empty());
}

TEST_F(WalManagerTest, ReservedSpaceReadsAsTheEndAndClosingCutsItOff) {
    auto wal = open();
    append(*wal, {node(0)});
    const std::string logical = headed_log(0, {node(0), commit(1)});
    // As a killed process leaves it: the frames, then zero bytes up to the reserved size.
    EXPECT_EQ(std::filesystem::file_size(log(0)), kLogChunkSize);
    auto recovered = recover_all(wal_dir());
    // Reading stops at the zero bytes after the frames without logging a warning.
    EXPECT_EQ(recovered.records.size(), 2u);
    EXPECT_TRUE(diagnostics.events.empty());
    wal.reset();
    // Dropping the writer cuts the file back to exactly its header and frames.
    EXPECT_EQ(read_file(log(0)), logical);
}

// The frames of a headed log file, each with its stored checksum.
std::vector<std::string> frames_after_header(const std::string& file) {
    // Each frame begins with its payload length, so the frame spans that length plus
    // kFrameOverhead. The walk stops once fewer than kFrameOverhead bytes remain.
    std::vector<std::string> out;
    for (size_t pos = kLogHeaderSize; pos + kFrameOverhead <= file.size();) {
        const size_t length = load_fixed32(file.data() + pos) + kFrameOverhead;
        out.push_back(file.substr(pos, length));
        pos += length;
    }
    return out;
}

TEST_F(WalManagerTest, AFrameDroppedRepeatedOrMovedIsCorruption) {
    auto wal = open(kNoBatchSync);
    // Four units of one node each, followed by their commits, give 8 frames.
    for (uint64_t i = 0; i < 4; ++i) append(*wal, {node(i)}, i + 1);
    wal.reset();
    const std::string clean = read_file(log(0));
    const std::string header = clean.substr(0, kLogHeaderSize);
    const auto f = frames_after_header(clean);
    ASSERT_EQ(f.size(), 8u);
    // The frames are kept, but under a header naming sequence 7 while the file is named as
    // sequence 0.
    const std::string renamed = log_header(7) + clean.substr(kLogHeaderSize);
    std::string flipped_header = clean;
    // Flips one bit in byte 5 of the header.
    flipped_header[5] ^= 0x01;
    std::string flipped_header_crc = clean;
    // The last header byte belongs to the header's checksum, as the case name below says.
    flipped_header_crc[kLogHeaderSize - 1] ^= 0x01;
    // The checksum of the second to last frame: the last one can no longer be checked against it.
    std::string flipped_crc = clean;
    // The byte just before f[7] is the final byte of f[6], which falls inside f[6]'s stored
    // checksum.
    flipped_crc[clean.size() - f[7].size() - 1] ^= 0x01;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each frame in these cases keeps its own bytes intact, yet every case must be refused. The
    // check therefore relates each frame to what comes before it and to the header.
    const std::vector<Case> cases = {
        {"a data record dropped", header + f[0] + f[1] + f[3] + f[4] + f[5] + f[6] + f[7]},
        {"a commit dropped", header + f[0] + f[2] + f[3] + f[4] + f[5] + f[6] + f[7]},
        {"two frames swapped", header + f[0] + f[1] + f[4] + f[3] + f[2] + f[5] + f[6] + f[7]},
        {"a unit repeated", header + f[0] + f[1] + f[2] + f[3] + f[2] + f[3] + f[4] + f[5] +
                                f[6] + f[7]},
        {"a file renamed to another sequence", renamed},
        {"a damaged header", flipped_header},
        {"a damaged header checksum", flipped_header_crc},
        {"a damaged checksum before the last frame", flipped_crc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(log(0), c.bytes);
        // recover is called directly rather than recover_all, so that the error itself can be
        // inspected.
        auto recovered = recover(wal_dir(), [](const WalRecord&) -> Status { return {}; });
        ASSERT_FALSE(recovered.has_value());
        EXPECT_NE(recovered.error().display().find("damaged at offset"), std::string::npos)
            << recovered.error().display();
    }
    // The untouched file still reads all 8 records, which shows the cases above fail because of
    // their changes.
    write_file(log(0), clean);
    EXPECT_EQ(recover_all(wal_dir()).records.size(), 8u);
}

TEST_F(WalManagerTest, AFileOfTheFormatBeforeTheHeaderIsReadAndNotContinued) {
    std::filesystem::create_directories(wal_dir());
    // Frames with no header, in the format written before headers existed.
    const std::string old_format = frames({node(0), commit(1)});
    write_file(log(0), old_format);
    auto wal = open(kNoBatchSync);
    append(*wal, {node(1)}, 2);
    wal.reset();
    // The old file stays byte for byte as it was, and the new unit goes to a fresh headed file 1.
    EXPECT_EQ(read_file(log(0)), old_format);
    EXPECT_EQ(read_file(log(1)), headed_log(1, {node(1), commit(2)}));
    auto recovered = recover_all(wal_dir());
    ASSERT_EQ(recovered.records.size(), 4u);
    EXPECT_TRUE(recovered.records[2] == node(1));
    EXPECT_TRUE(diagnostics.events.empty());
}

TEST_F(WalManagerTest, ATornHeaderIsWrittenAfreshBeforeAppending) {
    std::filesystem::create_directories(wal_dir());
    // Only the first 10 bytes of the header are present.
    write_file(log(0), log_header(0).substr(0, 10));
    auto wal = open(kNoBatchSync);
    append(*wal, {node(0)}, 1);
    wal.reset();
    // The whole header is rewritten before the first frame is appended.
    EXPECT_EQ(read_file(log(0)).substr(0, kLogHeaderSize), log_header(0));
    auto recovered = recover_all(wal_dir());
    ASSERT_EQ(recovered.records.size(), 2u);
    EXPECT_TRUE(recovered.records[0] == node(0));
}

// Builds a property write on key "p" for the given node.
WalRecord text_property(uint64_t node_id, Value value) {
    return SetNodeProperty{NodeId(node_id), PropertyKey("p"), std::move(value)};
}

// Nests depth + 1 lists, the innermost one empty.
Value nested_lists(int depth) {
    Value value = Value::list({});
    for (int i = 0; i < depth; ++i) value = Value::list({std::move(value)});
    return value;
}

TEST_F(WalManagerTest, UnitsAfterARefusedOrALargeUnitReadBackExactly) {
    // The writer encodes every unit into one buffer it keeps: no unit may carry bytes of the one
    // before, whether that one was refused half way or outgrew the buffer.
    struct Unit {
        std::vector<WalRecord> records;
        bool accepted;
    };
    // The refused units nest past kMaxValueDepth. The 3 << 20 text is 3 MiB, larger than any
    // earlier unit.
    const std::vector<Unit> units = {
        {{node(0), text_property(0, Value("a"))}, true},
        {{node(1), text_property(1, nested_lists(kMaxValueDepth + 5))}, false},
        {{node(2), text_property(2, Value(std::string(3 << 20, 'x')))}, true},
        {{node(3)}, true},
        {{node(4), text_property(4, nested_lists(kMaxValueDepth + 5)), node(5)}, false},
        {{node(6), text_property(6, Value("b"))}, true},
    };
    auto wal = open(kNoBatchSync);
    std::vector<WalRecord> expected;
    uint64_t tx = 1;
    for (const Unit& unit : units) {
        // Refused units reuse the same transaction id, and tx advances only on accepted ones, so
        // the expected commits stay numbered 1 to 4.
        auto st = wal->append_unit(unit.records, TxId(tx), SyncMode::Batch);
        EXPECT_EQ(st.has_value(), unit.accepted);
        if (!unit.accepted) {
            EXPECT_EQ(st.error().kind(), Error::Kind::Serialization);
            continue;
        }
        expected.insert(expected.end(), unit.records.begin(), unit.records.end());
        expected.push_back(commit(tx++));
    }
    wal.reset();
    // The closed file must equal exactly the headed log of the accepted units, each followed by
    // its commit.
    EXPECT_EQ(read_file(log(0)), headed_log(0, expected));
}

TEST_F(WalManagerTest, AFileLeftWithItsReservedSpaceIsContinuedAfterItsFrames) {
    // A killed writer leaves its file at the reserved size, zero bytes after the frames. The
    // next writer appends right after the frames, and closing leaves frames only.
    auto wal = open(kNoBatchSync);
    append(*wal, {node(0)}, 1);
    append(*wal, {node(1)}, 2);
    TempDir killed;
    // Copying the directory while the writer is still open captures the file a killed process
    // would leave, reserved space included.
    std::filesystem::copy(wal_dir(), killed.path() / kWalDirName);
    wal.reset();
    EXPECT_EQ(std::filesystem::file_size(killed.path() / kWalDirName / log_file_name(0)),
              kLogChunkSize);

    auto reopened = open_wal_directory(killed.path(),
                                       [](const WalRecord&) -> Status { return {}; });
    ASSERT_TRUE(reopened.has_value()) << reopened.error().display();
    // The trailing zero bytes must not count as an open unit.
    EXPECT_FALSE(reopened->report.unfinished_unit);
    append(*reopened->manager, {node(2)}, 3);
    reopened->manager.reset();

    const std::string file = read_file(killed.path() / kWalDirName / log_file_name(0));
    // The new unit follows commit(2) directly, and the reserved zeros are gone after close.
    EXPECT_EQ(file, headed_log(0, {node(0), commit(1), node(1), commit(2), node(2), commit(3)}));
    // Lower-level diagnostics are allowed, but a warning would mean the zero space was taken for
    // damage.
    for (const auto& [level, text] : diagnostics.events) {
        EXPECT_NE(level, LogLevel::Warning) << text;
    }
}

TEST_F(WalManagerTest, UnitsOverManyDroppedPagesReadBackWhileTheWriterLives) {
    // Filled pages leave the writer's mapping as it goes; what a killed process leaves (the
    // file as it is now) and what closing leaves must both hold every unit, byte for byte.
    auto wal = open(kNoBatchSync);
    std::vector<WalRecord> expected;
    for (uint64_t i = 0; i < 300; ++i) {
        // Each unit holds a node and a text of i × 7 bytes, up to 2,093 bytes for i = 299.
        std::vector<WalRecord> unit = {node(i), text_property(i, Value(std::string(i * 7, 'v')))};
        append(*wal, unit, i + 1);
        expected.insert(expected.end(), unit.begin(), unit.end());
        expected.push_back(commit(i + 1));
    }
    // The data must span more than ten kReleasedSpan, so that many pages have been dropped before
    // the file is read.
    ASSERT_GT(headed_log(0, expected).size(), 10 * kReleasedSpan);
    // The file is read while the writer still holds it.
    auto live = recover_all(wal_dir());
    ASSERT_EQ(live.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(live.records[i] == expected[i]) << i;
    wal.reset();
    EXPECT_EQ(read_file(log(0)), headed_log(0, expected));
}

// Fails every forced sync with EIO.
class FailingSync : public FileLayer {
public:
    // The comma expression sets errno to EIO and then returns -1.
    int sync(int) override { return (errno = EIO, -1); }
};

TEST_F(WalManagerTest, AFailedBatchSyncIsReportedByALaterAppend) {
    // A count limit of 2 means a single unit (one node plus its commit) fills a batch.
    auto wal = open(WalOptions{std::chrono::hours(1), 2, kMaxLogSize});
    FailingSync failing;
    FileLayer* previous = install_file_layer(&failing);
    append(*wal, {node(0)});  // a full batch: the background sync fails
    // later starts out holding success, so the loop runs until an append reports the failed sync
    // or 500 tries of 2 ms have passed.
    Status later;
    for (int i = 0; i < 500 && later; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        later = wal->append_unit(std::vector<WalRecord>{node(i + 1)}, TxId(2), SyncMode::Batch);
    }
    // The previous layer is restored before the checks, so the appends that follow sync for real.
    install_file_layer(previous);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind(), Error::Kind::Io);
    // Reported once: the log goes on, and the next batch is synced again.
    append(*wal, {node(1000)}, 3);
}

// Counts the forced syncs made through the file layer.
class SyncCounter : public FileLayer {
public:
    // Counts each sync, then passes it on to the base layer.
    int sync(int fd) override {
        ++syncs;
        return FileLayer::sync(fd);
    }
    // Atomic because the background sync thread increments the count while the test thread reads
    // it.
    std::atomic<int> syncs = 0;
};

TEST_F(WalManagerTest, AnIdleWritersBatchIsForcedToDiskWithinTheInterval) {
    // Appends only count records; the sync thread alone watches the clock.
    SyncCounter counter;
    FileLayer* previous = install_file_layer(&counter);
    {
        auto wal = open(WalOptions{std::chrono::milliseconds(20), 1'000'000, kMaxLogSize});
        // Opening may sync on its own, so the test counts from this baseline.
        const int before = counter.syncs;
        append(*wal, {node(0)});
        for (int i = 0; i < 500 && counter.syncs == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(counter.syncs, before);
        // Nothing waits: later intervals pass without a sync.
        const int settled = counter.syncs;
        // 100 ms spans five 20 ms intervals with no new records, during which no further sync may
        // happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(counter.syncs, settled);
    }
    install_file_layer(previous);
}

}  // namespace
}  // namespace korvane::wal
