// A database in a directory end to end: checkpoints and snapshots, crashes at every step of a
// checkpoint, full disks and refused permissions through an injected file layer, records that
// ask for more than the store can hold, read-only openings and directory syncs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "algo/graph_source.h"
#include "engine/bulk_import.h"
#include "engine/database.h"
#include "wal/file_layer.h"
#include "wal/wal_files.h"
#include "wal_test_util.h"

namespace korvane {
namespace {

using namespace korvane::wal::testing;
namespace fs = std::filesystem;

// Decides, call by call, whether a file-layer call fails (with errno) or ends the process.
class FaultyLayer : public wal::FileLayer {
public:
    // Set before the layer is installed; the log's sync thread calls it too.
    std::function<int(const char* call, const char* path)> fault;  // errno to fail with, or 0
    // Counts every intercepted call; atomic because calls arrive from more than one thread.
    std::atomic<int> calls = 0;
    // Zero never equals the counter after its first increment, so by default nothing is ended.
    int die_at = 0;  // end the process at this call (1-based), as a kill -9 would
    std::vector<std::string> synced_directories;  // read once no database is open

    // Remembers descriptors opened with O_DIRECTORY, so that a later sync on them can be reported
    // as a directory sync. A failed open records nothing.
    int open(const char* path, int flags, mode_t mode) override {
        if (int err = check("open", path)) return (errno = err, -1);
        int fd = wal::FileLayer::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY)) {
            std::lock_guard lock(mutex_);
            directory_fds_[fd] = path;
        }
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        // An injected failure returns before any byte reaches the file, so a refused write leaves
        // nothing partial behind.
        if (int err = check("write", nullptr)) return (errno = err, -1);
        return wal::FileLayer::write(fd, data, size);
    }
    // A directory is recorded at most once per descriptor, because its entry is erased at the
    // first sync. It is recorded before the real sync runs, so even when that sync fails; an
    // injected failure records nothing.
    int sync(int fd) override {
        if (int err = check("sync", nullptr)) return (errno = err, -1);
        {
            std::lock_guard lock(mutex_);
            if (auto it = directory_fds_.find(fd); it != directory_fds_.end()) {
                synced_directories.push_back(fs::path(it->second).lexically_normal().string());
                directory_fds_.erase(it);
            }
        }
        return wal::FileLayer::sync(fd);
    }
    // Unlike the other calls, reports the injected error as its return value instead of -1 with
    // errno.
    int allocate(int fd, off_t offset, off_t length) override {
        if (int err = check("allocate", nullptr)) return err;
        return wal::FileLayer::allocate(fd, offset, length);
    }
    int truncate(int fd, off_t length) override {
        if (int err = check("truncate", nullptr)) return (errno = err, -1);
        return wal::FileLayer::truncate(fd, length);
    }
    int rename(const char* from, const char* to) override {
        // The fault function sees the destination path, so a rule can target the name a rename
        // would create.
        if (int err = check("rename", to)) return (errno = err, -1);
        return wal::FileLayer::rename(from, to);
    }
    int unlink(const char* path) override {
        if (int err = check("unlink", path)) return (errno = err, -1);
        return wal::FileLayer::unlink(path);
    }
    int mkdir(const char* path, mode_t mode) override {
        if (int err = check("mkdir", path)) return (errno = err, -1);
        return wal::FileLayer::mkdir(path, mode);
    }

private:
    int check(const char* call, const char* path) {
        // Counts before acting, so die_at N ends the process at the Nth call before it reaches the
        // file system. It uses _exit with status 9 rather than a signal, which is why the crash
        // test can check WIFEXITED.
        if (++calls == die_at) ::_exit(9);
        return fault ? fault(call, path ? path : "") : 0;
    }
    std::mutex mutex_;
    // Open directory descriptors and their paths, guarded by mutex_ since syncs may come from
    // another thread.
    std::map<int, std::string> directory_fds_;
};

// Installs a layer for the scope.
class InstalledLayer {
public:
    // Keeps whatever layer install_file_layer returned and restores it on destruction, so
    // installations nest; the given layer must outlive this object.
    explicit InstalledLayer(wal::FileLayer* layer) : previous_(wal::install_file_layer(layer)) {}
    ~InstalledLayer() { wal::install_file_layer(previous_); }

private:
    wal::FileLayer* previous_;
};

// Records a test failure with the error text if the open fails and returns null then, so callers
// check the pointer before using it.
std::shared_ptr<Database> open_db(const fs::path& path, bool read_only = false,
                                  bool salvage = false) {
    auto config = DatabaseConfig::on_disk(path);
    config.read_only = read_only;
    config.salvage = salvage;
    auto db = Database::open(config);
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().display());
    return db ? *db : nullptr;
}

// Expects the open to fail and returns the error's display text; if it opened instead, a failure
// is recorded and the text is empty.
std::string open_error(const fs::path& path, bool read_only = false) {
    auto config = DatabaseConfig::on_disk(path);
    config.read_only = read_only;
    auto db = Database::open(config);
    EXPECT_FALSE(db.has_value());
    return db ? "" : db.error().display();
}

// Everything readable about the graph, one line per entity, by id.
std::string dump(const Database& db) {
    std::string out;
    // Slot counts include ids whose entity is gone; get_node finds nothing for those, so they are
    // skipped and leave no line.
    const uint64_t nodes = db.read([](const ReadView& v) { return v.store().node_slot_count(); });
    const uint64_t edges = db.read([](const ReadView& v) { return v.store().edge_slot_count(); });
    for (uint64_t i = 0; i < nodes; ++i) {
        auto node = db.get_node(NodeId{i});
        if (!node) continue;
        out += "node " + std::to_string(i) + ":";
        for (const auto& label : node->labels) out += " " + std::string(label.view());
        for (const auto& [k, v] : node->properties) out += " " + std::string(k.name()) + "=" + v.debug_text();
        // Adjacency in list order: a reload must rebuild the lists, not only the edges.
        db.read([&](const ReadView& v) {
            // Outgoing edge ids follow " out" and incoming ones " in", in the order for_each_edge
            // yields them.
            for (auto [direction, name] : {std::pair{Direction::Outgoing, " out"},
                                           std::pair{Direction::Incoming, " in"}}) {
                out += name;
                v.for_each_edge(NodeId{i}, direction, [&](EdgeId e, NodeId) {
                    out += " " + std::to_string(e.value);
                });
            }
        });
        out += "\n";
    }
    for (uint64_t i = 0; i < edges; ++i) {
        auto edge = db.get_edge(EdgeId{i});
        if (!edge) continue;
        out += "edge " + std::to_string(i) + ": " + std::to_string(edge->src.value) + "-" +
               std::string(edge->edge_type.view()) + "->" + std::to_string(edge->dst.value);
        for (const auto& [k, v] : edge->properties) out += " " + std::string(k.name()) + "=" + v.debug_text();
        out += "\n";
    }
    return out;
}

// A small graph with every kind of change: labels, properties of several kinds, deletions.
void fill(Database& db, int rounds = 1) {
    // Each round creates three nodes and three edges, edits properties, then deletes c together
    // with its LIKES edge. So two nodes and two edges survive each round.
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> two{"Person", "Admin"};
        PropertyInput props{{"name", Value("Ada")}, {"age", Value(36)}, {"score", Value(1.5)},
                            {"tags", Value::list({Value(1), Value("x")})}};
        NodeId a = *db.create_node(two, &props);
        NodeId b = *db.create_node(std::vector<std::string>{"Person"});
        NodeId c = *db.create_node({});
        PropertyInput since{{"since", Value(2020)}};
        EdgeId ab = *db.create_edge(a, b, "KNOWS", &since);
        (void)*db.create_edge(b, b, "SELF");
        (void)*db.create_edge(c, a, "LIKES");
        ASSERT_TRUE(db.set_node_property(b, "name", Value("Bo")));
        ASSERT_TRUE(db.set_edge_property(ab, "w", Value(0.25)));
        ASSERT_TRUE(*db.remove_node_property(a, "score"));
        ASSERT_TRUE(*db.delete_node(c));  // with its edge
    }
    (void)*db.delete_node(*db.create_node({}));  // the largest id, gone
}

uint64_t next_node_id(Database& db) {
    return db.read([](const ReadView& v) { return v.store().next_node_id(); });
}

// Only names, not sizes or contents, to show which files a step created or removed.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// Each test gets a fresh temporary directory, with the database in its db subdirectory, and
// captures diagnostics so that warnings can be checked.
class CheckpointTest : public ::testing::Test {
protected:
    fs::path path() const { return dir.path() / "db"; }
    fs::path wal_dir() const { return path() / wal::kWalDirName; }
    TempDir dir;
    CapturedDiagnostics diagnostics;
};

TEST_F(CheckpointTest, ASnapshotRestoresTheGraphAndReplacesTheLogItCovers) {
    std::string before;
    uint64_t next = 0;
    {
        auto db = open_db(path());
        fill(*db, 3);
        before = dump(*db);
        next = next_node_id(*db);
        ASSERT_TRUE(db->checkpoint());
        // Right after the checkpoint, the log directory holds only the newer log and the meta
        // file, with snapshot 0 beside it; the log the snapshot covers is gone.
        EXPECT_EQ(names_in(wal_dir()), (std::set<std::string>{"wal_00000001.log", "checkpoint.meta"}));
        EXPECT_TRUE(fs::exists(path() / "snapshot_00000000.kvs"));
        fill(*db);  // after the snapshot: replayed from the log
        before = dump(*db);
        next = next_node_id(*db);
        // No close: the process ends here as far as the files are concerned.
        fs::copy(path(), dir.path() / "crashed", fs::copy_options::recursive);
    }
    fs::remove(dir.path() / "crashed" / "LOCK");
    auto reopened = open_db(dir.path() / "crashed");
    EXPECT_EQ(dump(*reopened), before);
    // Ids handed out before, even of entities since deleted, are never handed out again.
    EXPECT_EQ(next_node_id(*reopened), next);
    // The first id after reopening is the saved counter, which lies past the node fill deleted
    // last.
    EXPECT_EQ(reopened->create_node({})->value, next);
}

TEST_F(CheckpointTest, CheckpointsNeverLoseChangesMadeWhileTheyRun) {
    auto db = open_db(path());
    fill(*db, 50);
    std::atomic<bool> stop{false};
    // The writer keeps committing through all five checkpoints, and the graph must survive close
    // and reopen unchanged. So no change made during a checkpoint may fall between the snapshot
    // and the log.
    std::thread writer([&] {
        while (!stop) fill(*db);
    });
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(db->checkpoint());
    stop = true;
    writer.join();
    const std::string before = dump(*db);
    ASSERT_TRUE(db->close());
    EXPECT_EQ(dump(*open_db(path())), before);
}

TEST_F(CheckpointTest, ACrashAtAnyStepOfACheckpointKeepsEveryCommittedChange) {
    {
        auto db = open_db(path());
        fill(*db, 5);
        ASSERT_TRUE(db->checkpoint());
        fill(*db, 2);
    }
    std::string expected;
    {
        // Reopening adds a replayed log and fresh changes on top of the snapshot, the state every
        // trial below starts from.
        auto db = open_db(path());
        fill(*db, 2);
        expected = dump(*db);
        fs::copy(path(), dir.path() / "probe", fs::copy_options::recursive);
    }
    int steps = 0;
    {
        // Counts the file-layer calls of one checkpoint, on a copy.
        auto db = open_db(dir.path() / "probe");
        // Counting runs fault-free on a separate copy, so path() stays as it was for the trials.
        FaultyLayer counter;
        InstalledLayer installed(&counter);
        ASSERT_TRUE(db->checkpoint());
        steps = counter.calls;
    }
    ASSERT_GT(steps, 8);
    // die_at goes one past the counted calls, so the last trial lets the whole checkpoint finish
    // and exit with 0.
    for (int die_at = 1; die_at <= steps + 1; ++die_at) {
        SCOPED_TRACE("killed at file call " + std::to_string(die_at));
        const fs::path trial = dir.path() / ("trial" + std::to_string(die_at));
        fs::copy(path(), trial, fs::copy_options::recursive);
        // A forked child can be stopped mid-checkpoint by _exit with no destructor or close
        // running, leaving the files as a killed process would; the parent then reopens them.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto config = DatabaseConfig::on_disk(trial);
            auto db = Database::open(config);
            // Status 2 marks a failed open, which the parent rejects, so a trial cannot pass
            // without its checkpoint having started.
            if (!db) ::_exit(2);
            FaultyLayer killer;
            killer.die_at = die_at;
            // Installed directly rather than through InstalledLayer, since the child never returns
            // to restore it.
            wal::install_file_layer(&killer);
            (void)(*db)->checkpoint();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Holds both for _exit(9) at the crash point and for _exit(0) after a finished checkpoint.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2);
        auto reopened = open_db(trial);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(dump(*reopened), expected);
        reopened.reset();
        fs::remove_all(trial);
    }
}

TEST_F(CheckpointTest, FullDiskAndRefusedPermissionsLeaveEveryCommittedChange) {
    struct Case {
        const char* name;
        const char* failing_call;
        int error;
    };
    const Case cases[] = {
        {"log space, disk full", "allocate", ENOSPC},
        {"snapshot write, disk full", "write", ENOSPC},
        {"sync, I/O error", "sync", EIO},
        {"new file, permission refused", "open", EACCES},
        {"rename, read-only file system", "rename", EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path());
        auto db = open_db(path());
        fill(*db, 2);
        std::string committed;
        {
            FaultyLayer faulty;
            // Fails every call of the named kind, on any path, for as long as the layer is
            // installed.
            faulty.fault = [&](const char* call, const char*) {
                return std::strcmp(call, c.failing_call) == 0 ? c.error : 0;
            };
            InstalledLayer installed(&faulty);
            // The log reserves space ahead: a full disk shows once the reserve is used up.
            const bool log_space = std::strcmp(c.failing_call, "allocate") == 0;
            const uint64_t nodes_before = db->node_count();
            uint64_t made = 0;
            Result<NodeId> created = NodeId{0};
            // Only the allocate case loops, creating up to 200000 nodes until the reserved log
            // space runs out; every other case tries one create. made counts the creations that
            // succeeded.
            for (int i = 0; i < 200'000 && created && (log_space || i == 0); ++i) {
                created = db->create_node({});
                made += created.has_value();
            }
            if (log_space) {
                ASSERT_FALSE(created.has_value());
                EXPECT_NE(created.error().display().find("No space left on device"),
                          std::string::npos);
            }
            // A refused change is not in memory either.
            EXPECT_EQ(db->node_count(), nodes_before + made);
            committed = dump(*db);
            // Every other injected fault hits a call the checkpoint makes, so it must fail, and a
            // failed checkpoint still leaves the graph in memory as it was.
            auto checkpointed = db->checkpoint();
            EXPECT_EQ(checkpointed.has_value(), log_space);  // the snapshot needs no log space
            EXPECT_EQ(dump(*db), committed);
        }
        // With the layer removed at the end of the scope, the same handle must take changes again
        // and keep them through a clean close and reopen.
        fill(*db);
        committed = dump(*db);
        ASSERT_TRUE(db->close());
        EXPECT_EQ(dump(*open_db(path())), committed);
    }
}

// A log whose records carry valid checksums but ask for absurd or repeated ids.
TEST_F(CheckpointTest, RecordsAreCheckedAgainstWhatTheStoreCanHold) {
    struct Case {
        const char* name;
        std::vector<wal::WalRecord> log;
        const char* message;
    };
    // Both ids, all ones and 2^40, are expected to exceed what the store can hold, as node ids,
    // edge ids and edge endpoints alike.
    const uint64_t huge[] = {~uint64_t{0}, uint64_t{1} << 40};
    std::vector<Case> cases;
    for (uint64_t id : huge) {
        cases.push_back({"node id", {node(0), commit(1), node(id), commit(1)},
                         "is beyond what this database can hold"});
        cases.push_back({"edge endpoint",
                         {node(0), commit(1),
                          wal::CreateEdge{EdgeId(0), NodeId(0), NodeId(id), SharedText("T")},
                          commit(1)},
                         "is beyond what this database can hold"});
        cases.push_back({"edge id",
                         {node(0), commit(1),
                          wal::CreateEdge{EdgeId(id), NodeId(0), NodeId(0), SharedText("T")},
                          commit(1)},
                         "is beyond what this database can hold"});
    }
    // Checksums are valid, yet creating node 0 a second time must be refused.
    cases.push_back({"duplicated unit", {node(0), commit(1), node(0), commit(1)},
                     "node 0 is created a second time"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path());
        fs::create_directories(wal_dir());
        // The error must point at the second unit, whose offset is the byte length of the framed
        // first unit.
        const std::string first_unit = frames({node(0), commit(1)});
        write_file(wal_dir() / wal::log_file_name(0), frames(c.log));
        const std::string error = open_error(path());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("(record in \"" + (wal_dir() / wal::log_file_name(0)).string() +
                             "\" at offset " + std::to_string(first_unit.size()) + ")"),
                  std::string::npos)
            << error;
    }
}

TEST_F(CheckpointTest, ADanglingSymlinkAsALogFileIsRefusedNotFollowed) {
    fs::create_directories(wal_dir());
    // Log 0 is a symlink to a file that does not exist; opening must refuse it and must not create
    // the target.
    fs::create_symlink(dir.path() / "nowhere.log", wal_dir() / wal::log_file_name(0));
    EXPECT_NE(open_error(path()).find("is a symbolic link"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere.log"));
}

TEST_F(CheckpointTest, ADamagedSnapshotIsNeverHalfLoaded) {
    std::string at_second;
    const fs::path crashed = dir.path() / "crashed";
    {
        auto db = open_db(path());
        fill(*db, 3);
        ASSERT_TRUE(db->checkpoint());
        fill(*db);
        // Keep the first snapshot and the log after it, as a crash before the next checkpoint
        // removed them would.
        fs::copy(path(), dir.path() / "kept", fs::copy_options::recursive);
        ASSERT_TRUE(db->checkpoint());
        fill(*db);
        at_second = dump(*db);
        fs::copy(path(), crashed, fs::copy_options::recursive);  // as a kill -9 leaves it
    }
    // The second checkpoint wrote snapshot 1 and removed snapshot 0 and log 1 from this copy; one
    // bit in the middle of snapshot 1 is flipped.
    const fs::path second = crashed / wal::snapshot_file_name(1);
    ASSERT_TRUE(fs::exists(second));
    std::string bytes = read_file(second);
    bytes[bytes.size() / 2] ^= 0x10;
    write_file(second, bytes);
    // Without the files before it, the damage is reported, naming the snapshot.
    const std::string error = open_error(crashed);
    EXPECT_NE(error.find("snapshot \"" + second.string() + "\" is damaged at offset"),
              std::string::npos) << error;
    EXPECT_NE(error.find("is missing"), std::string::npos) << error;
    // Besides the returned error, the damage must also appear among the captured diagnostics.
    bool warned = false;
    for (const auto& [level, text] : diagnostics.events) {
        warned |= text.find("snapshot \"" + second.string() + "\" is damaged at offset") !=
                  std::string::npos;
    }
    EXPECT_TRUE(warned);
    // With the previous snapshot and its log still there, opening falls back to them.
    fs::copy(dir.path() / "kept" / wal::snapshot_file_name(0), crashed);
    fs::copy(dir.path() / "kept" / "wal" / wal::log_file_name(1), crashed / "wal");
    auto db = open_db(crashed);
    ASSERT_TRUE(db);
    // Snapshot 0 replayed with the logs after it must give the same graph snapshot 1 would have
    // given.
    EXPECT_EQ(dump(*db), at_second);
}

TEST_F(CheckpointTest, ReadOnlyOpeningsShareTheDirectoryAndWriteNothing) {
    {
        auto db = open_db(path());
        fill(*db);
    }
    const fs::path log = wal_dir() / wal::log_file_name(1);
    append_file(log, frames({node(40)}));  // an unfinished unit a writer would close
    const std::string log_bytes = read_file(log);
    const auto names = names_in(path());

    auto first = open_db(path(), true);
    // Two read-only opens coexist, while a writable open is refused as already open.
    auto second = open_db(path(), true);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(dump(*first), dump(*second));
    EXPECT_NE(open_error(path()).find("already open"), std::string::npos);
    EXPECT_EQ(first->create_node({}).error().display(),
              "Transaction error: Database is opened read-only: changes are refused");
    EXPECT_FALSE(first->checkpoint().has_value());
    ASSERT_TRUE(first->close());
    second.reset();
    // The unfinished unit was neither closed nor discarded: the log bytes and the file names are
    // unchanged after both handles are gone.
    EXPECT_EQ(read_file(log), log_bytes);
    EXPECT_EQ(names_in(path()), names);
}

TEST_F(CheckpointTest, AReadOnlyFileSystemOpensReadOnlyWithoutALockFile) {
    {
        auto db = open_db(path());
        fill(*db);
    }
    // Without a LOCK file, a writable open would have to create one.
    fs::remove(path() / "LOCK");
    // Creating a file fails as on a read-only file system.
    struct NoCreate : FaultyLayer {
        int open(const char* p, int flags, mode_t mode) override {
            // Any open with O_CREAT fails with EROFS; all other opens pass through.
            if (flags & O_CREAT) return (errno = EROFS, -1);
            return FaultyLayer::open(p, flags, mode);
        }
    } layer;
    InstalledLayer installed(&layer);
    // A writable open reports the directory as not writable, while a read-only open succeeds
    // without creating a lock.
    EXPECT_NE(open_error(path()).find("not writable"), std::string::npos);
    auto db = open_db(path(), true);
    ASSERT_TRUE(db);
    EXPECT_GT(db->node_count(), 0u);
}

TEST_F(CheckpointTest, CreatingADatabaseSyncsItsDirectoriesBeforeTheFirstCommitReturns) {
    FaultyLayer recorder;
    InstalledLayer installed(&recorder);
    auto db = open_db(path());
    ASSERT_TRUE(db->create_node({}));
    // The syncs recorded up to the first commit must cover the parent directory, the database
    // directory and the log directory.
    const std::set<std::string> synced(recorder.synced_directories.begin(),
                                       recorder.synced_directories.end());
    for (const fs::path& d : {dir.path(), path(), wal_dir()}) {
        EXPECT_TRUE(synced.count(d.lexically_normal().string())) << d;
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Rewrites every block checksum of a snapshot, so that damage passes the checksums and only the
// loader's own checks stand between a forged file and the store.
std::string reseal(std::string bytes) {
    // Blocks start after the first 12 bytes, which stay untouched. Each block is one byte, a
    // 4-byte length, the payload, then a 4-byte CRC over the first 5 + length bytes. For length
    // 100 at pos 12, the CRC covers bytes 12 to 116 and is written at 117, and the next block
    // starts at 121. A length running past the end stops the loop.
    for (size_t pos = 12; pos + 9 <= bytes.size();) {
        uint32_t length;
        std::memcpy(&length, bytes.data() + pos + 1, 4);
        if (length > bytes.size() - pos - 9) break;
        const uint32_t crc = wal::crc32_of(std::string_view(bytes).substr(pos, 5 + length));
        std::memcpy(bytes.data() + pos + 5 + length, &crc, 4);
        pos += 9 + length;
    }
    return bytes;
}

TEST_F(CheckpointTest, AForgedSnapshotIsRefusedOrLoadedNeverACrash) {
    {
        auto db = open_db(path());
        fill(*db, 20);
        ASSERT_TRUE(db->checkpoint());
    }
    const fs::path snapshot = path() / wal::snapshot_file_name(0);
    // Only the snapshot: the log after it is empty anyway.
    for (const auto& log : wal::list_own_log_files(wal_dir())) fs::remove(log.path);
    const std::string clean = read_file(snapshot);
    // A fixed seed makes the same forgeries on every run.
    std::mt19937 rng(3);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string forged = clean;
        // One to three random bytes after the first 12 are overwritten with random values.
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < flips; ++k) {
            forged[12 + rng() % (forged.size() - 12)] = static_cast<char>(rng());
        }
        write_file(snapshot, reseal(forged));
        auto db = Database::open(DatabaseConfig::on_disk(path()));
        // A forgery is either refused by the open with a storage error, or it opens and the load
        // behind the opening fails later.
        if (!db) {
            ++refused;
            EXPECT_EQ(db.error().kind(), Error::Kind::Storage) << db.error().display();
            continue;
        }
        // Whole checksums but inconsistent content: the load behind the opening fails, every
        // call that can say so says so, and nothing is written over the snapshot.
        auto ran = (*db)->execute("MATCH (n) RETURN count(n)", {});
        if (!ran) {
            ++refused;
            EXPECT_EQ(ran.error().kind(), Error::Kind::Storage) << ran.error().display();
            EXPECT_EQ((*db)->load_status().error().kind(), Error::Kind::Storage);
            auto created = (*db)->create_node({});
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error().kind(), Error::Kind::Storage);
            EXPECT_FALSE((*db)->checkpoint());
            // The bytes are compared after the handle is dropped, so any write made while closing
            // would show.
            db->reset();
            EXPECT_EQ(read_file(snapshot), reseal(forged));
            continue;
        }
        // Twenty rounds of fill hand out 60 node ids plus one at the end, 61 in all, so a forgery
        // that loads may alter content but must not yield more nodes than that.
        EXPECT_LE((*db)->node_count(), 61u);
    }
    // At least one of the 300 forgeries must be caught.
    EXPECT_GT(refused, 0);
}

// Enough entities that loading them takes a while (one bulk unit), plus every kind of change.
void fill_large(Database& db) {
    // One bulk import: 5000 Person nodes with property i and 50000 KNOWS edges with property w,
    // each set to its own index.
    BulkGraph graph;
    graph.keys = {"i", "w"};
    graph.nodes.count = 5000;
    graph.nodes.label_sets = {{"Person"}};
    graph.nodes.label_set.assign(graph.nodes.count, 0);
    for (uint64_t i = 0; i < graph.nodes.count; ++i) {
        graph.nodes.cells.push_back({i, 0, Value(static_cast<int64_t>(i))});
    }
    graph.edges.count = 50000;
    graph.edges.types = {"KNOWS"};
    graph.edges.type.assign(graph.edges.count, 0);
    for (uint64_t i = 0; i < graph.edges.count; ++i) {
        // Endpoints come from the index times a multiplier, modulo the node count: edge 1 runs
        // from 2919 to 4729, and edge 0 loops on node 0.
        graph.edges.source.push_back(i * 7919 % graph.nodes.count);
        graph.edges.target.push_back(i * 104729 % graph.nodes.count);
        graph.edges.cells.push_back({i, 1, Value(static_cast<int64_t>(i))});
    }
    ASSERT_TRUE(bulk_import(db, graph));
    fill(db);
}

TEST_F(CheckpointTest, TheGraphLoadsBehindTheOpeningAndNoCallSeesItHalfLoaded) {
    std::string expected;
    uint64_t nodes = 0, edges = 0;
    {
        auto db = open_db(path());
        fill_large(*db);
        expected = dump(*db);
        nodes = db->node_count();
        edges = db->edge_count();
    }
    const auto files = names_in(path());
    const std::string snapshot = read_file(path() / wal::snapshot_file_name(0));
    // Closed at once, or a little later: the load stops, nothing is lost or rewritten.
    for (int delay_us : {0, 0, 200, 1000, 5000, 20000}) {
        auto db = open_db(path());
        ASSERT_TRUE(db);
        // The full count must show as soon as the open returns.
        EXPECT_EQ(db->node_count(), nodes);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        ASSERT_TRUE(db->close());
        EXPECT_EQ(names_in(path()), files);
        EXPECT_EQ(read_file(path() / wal::snapshot_file_name(0)), snapshot);
    }
    // Readers, the algorithms' view and a writer arriving while it loads all see the whole
    // graph.
    {
        auto db = open_db(path());
        std::vector<std::string> seen(3);
        std::vector<std::thread> readers;
        // Three dump threads, a read_graph walk and a query all run while the load may still be
        // going, and each must see the whole graph.
        for (auto& out : seen) readers.emplace_back([&] { out = dump(*db); });
        std::pair<uint64_t, uint64_t> walked{0, 0};
        readers.emplace_back([&] {
            db->read_graph([&](const algo::GraphSource& graph) {
                std::vector<std::pair<NodeId, EdgeId>> out;
                for (NodeId node : graph.node_ids()) {
                    out.clear();
                    graph.out_edges(node, out);
                    walked.first += 1;
                    walked.second += out.size();
                }
            });
        });
        auto counted = db->execute("MATCH ()-[r]->() RETURN count(r)", {});
        ASSERT_TRUE(counted) << counted.error().display();
        EXPECT_EQ(counted->rows.at(0).at(0).as_int(), static_cast<int64_t>(edges));
        for (auto& t : readers) t.join();
        for (const auto& out : seen) EXPECT_EQ(out, expected);
        // The walk visits each node once and counts each edge from its source, so its totals equal
        // the node and edge counts.
        EXPECT_EQ(walked, std::pair(nodes, edges));
    }
    {
        auto db = open_db(path());
        // A node created straight after opening must survive close and reopen, raising the count
        // by one.
        ASSERT_TRUE(db->create_node(std::vector<std::string>{"Late"}));
        EXPECT_EQ(db->node_count(), nodes + 1);
    }
    auto db = open_db(path());
    EXPECT_EQ(db->node_count(), nodes + 1);
    auto late = db->execute("MATCH (n:Late) RETURN count(n)", {});
    ASSERT_TRUE(late) << late.error().display();
    EXPECT_EQ(late->rows.at(0).at(0).as_int(), 1);
}

}  // namespace
}  // namespace korvane
