// Database: the engine facade. Owns the store, the transaction manager, the memory budget and,
// for a database in a directory, the write-ahead log.
//
// Locking: one reader-writer lock guards the store. Reads hold it shared for the length of the
// read; every commit unit holds it exclusively while it checks, logs and installs its changes,
// so a unit is either entirely visible or not at all. Opening a directory verifies the newest
// snapshot and returns while its entities load on a thread of their own; the lock waits for
// that load, so no call ever sees the graph half-loaded.
//
// Commit units: each direct mutation is one unit. Its changes are expressed as log records;
// the unit validates against the store, takes the next epoch, appends its records (closed by
// TxCommit) to the log when there is one, and only then installs them. A log failure leaves
// the store untouched and is returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/value.h"
#include "engine/directory_lock.h"
#include "engine/label_usage.h"
#include "engine/index_statement.h"
#include "engine/memory_budget.h"
#include "engine/query_result.h"
#include "engine/result_entities.h"
#include "engine/store_graph_source.h"
#include "engine/store_mutex.h"
#include "engine/transaction_manager.h"
#include "storage/lpg_store.h"
#include "engine/write_set.h"
#include "storage/read_view.h"
#include "algo/graph_source.h"
#include "wal/snapshot_file.h"
#include "wal/wal_record.h"
#include "wal/wal_recovery.h"

namespace korvane {

// Log bytes after which a checkpoint starts by itself (it waits further while the log is still
// smaller than the last snapshot, so rewriting the image stays proportional to the changes).
inline constexpr uint64_t kDefaultCheckpointThreshold = 64ull << 20;

struct DatabaseConfig {
    std::optional<std::filesystem::path> path;
    std::optional<uint64_t> memory_limit;
    std::optional<std::filesystem::path> spill_path;
    bool wal_enabled = false;
    // Directory databases: create the directory when missing (false: it must exist).
    bool create_if_missing = true;
    // Take a shared lock and never write: several processes may read one directory.
    bool read_only = false;
    // Open the intact prefix of a corrupt log instead of failing, and say what was dropped.
    bool salvage = false;
    uint64_t checkpoint_threshold = kDefaultCheckpointThreshold;

    static DatabaseConfig in_memory() { return {}; }
    static DatabaseConfig on_disk(std::filesystem::path dir) {
        return {std::move(dir), std::nullopt, std::nullopt, true};
    }
};

struct DbStats {
    uint64_t node_count = 0;
    uint64_t edge_count = 0;
    uint64_t label_count = 0;
    uint64_t property_count = 0;
};

// Properties as given by the caller, in the caller's order.
using PropertyInput = std::vector<std::pair<std::string, Value>>;
// The log records of one change, in order.
using ChangeRecords = std::vector<wal::WalRecord>;
// Query parameters by name, in the caller's order.
using QueryParams = std::vector<std::pair<std::string, Value>>;

// Where committed units go to become durable; absent for a database in memory.
class ChangeLog {
public:
    virtual ~ChangeLog() = default;
    // Appends the records followed by TxCommit as one group; with `sync`, forces them to disk.
    virtual Status append_unit(std::span<const wal::WalRecord> records, TxId tx, bool sync) = 0;
    // Writes the closing records and syncs.
    virtual Status close(TxId last_tx, EpochId epoch) = 0;
    // Syncs and moves appending to a new file; the sequence of the file left.
    virtual Result<uint64_t> start_new_file() = 0;
    // Bytes appended since the last start_new_file (or the opening).
    virtual uint64_t bytes_since_new_file() const = 0;
};

class Checkpointer;
struct ImageHeader;

class Database {
public:
    static Result<std::shared_ptr<Database>> open(DatabaseConfig config);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Writes the closing records; afterwards changes fail with "Database is closed" and reads
    // keep working. Closing twice is harmless.
    Status close();
    bool is_open() const { return open_.load(); }
    bool is_read_only() const { return config_.read_only; }

    // Writes the committed graph to a new snapshot and deletes the log files it covers. Readers
    // are never blocked; writers wait only for the switch to a new log file and for one chunk
    // of the image at a time. Nothing to do for a database in memory.
    Status checkpoint();

    // Direct mutations: each is one commit unit.
    Result<NodeId> create_node(std::span<const std::string> labels,
                               const PropertyInput* properties = nullptr);
    Result<EdgeId> create_edge(NodeId src, NodeId dst, std::string_view edge_type,
                               const PropertyInput* properties = nullptr);
    // Deletes the node's edges first; false when the node does not exist.
    Result<bool> delete_node(NodeId id);
    Result<bool> delete_edge(EdgeId id);
    Status set_node_property(NodeId id, std::string_view key, Value value);
    Status set_edge_property(EdgeId id, std::string_view key, Value value);
    Result<bool> remove_node_property(NodeId id, std::string_view key);
    Result<bool> remove_edge_property(EdgeId id, std::string_view key);

    // Reads of the newest committed state.
    std::optional<Node> get_node(NodeId id) const;
    std::optional<Edge> get_edge(EdgeId id) const;
    uint64_t node_count() const;
    uint64_t edge_count() const;
    DbStats stats() const;

    // Runs f(const ReadView&) on the newest committed state under the shared lock.
    template <typename F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mutex_);
        ReadView view(store_);
        return f(static_cast<const ReadView&>(view));
    }

    // Runs fn with the algorithms' view of the newest committed graph, under the shared lock.
    void read_graph(const std::function<void(const algo::GraphSource&)>& fn) const;

    // Commits a unit of already validated records under the exclusive lock: `validate` runs
    // first (it may fill in or reject the records), then the log, then the store.
    Status commit_unit(std::vector<wal::WalRecord>& records, TxId tx, bool sync,
                       const std::function<Status(LpgStore&)>& validate = nullptr);

    // A unit too large to install record by record (bulk import). Under the exclusive lock,
    // `plan` validates and fills the records to log (it is told whether there is a log; without
    // one it need not build them); after they are logged and forced to disk, `apply` installs
    // the changes at the unit's epoch and returns the ids of the labels it gave nodes.
    using BulkPlan = std::function<Status(LpgStore&, bool logged, std::vector<wal::WalRecord>&)>;
    using BulkApply = std::function<std::vector<uint32_t>(LpgStore&, uint64_t epoch)>;
    Status commit_bulk(const BulkPlan& plan, const BulkApply& apply);

    // Transactions. A transaction reads through ReadView(store, start, &writes.overlay()).
    // Begin turns on history retention so older snapshots stay readable.
    WriteSet begin_transaction();
    // Commits the writes of a transaction or, with kAutoCommitTx, of an autocommit statement:
    // first committer wins, so an entity it changed (deleted, property or label changed) that
    // changed after its snapshot is a write-write conflict, as is an edge it created whose
    // endpoint was deleted; then nothing is applied. A transaction's records are forced to disk.
    Status commit_writes(WriteSet& writes);
    // Drops a transaction's writes.
    Status rollback(WriteSet& writes);

    // Queries. An autocommit statement runs on the newest snapshot under the shared lock and
    // commits its writes as one unit afterwards; if anything fails, nothing changes. With
    // `entities`, the nodes and edges the result refers to are copied on the query's own view.
    Result<QueryResult> execute(std::string_view query, const QueryParams& params,
                                ResultEntities* entities = nullptr);
    // Runs a query inside a transaction: its snapshot plus its own writes.
    Result<QueryResult> execute_in(WriteSet& transaction, std::string_view query,
                                   const QueryParams& params, ResultEntities* entities = nullptr);
    // CREATE INDEX, CREATE CONSTRAINT, DROP INDEX/CONSTRAINT, SHOW INDEXES (execute routes
    // them here); a change is a commit unit of its own.
    Result<QueryResult> run_index_statement(const IndexStatement& statement);
    // The same inside a transaction (execute_in routes them here): a change joins the
    // transaction's writes, taking effect at its commit.
    Result<QueryResult> run_index_statement_in(WriteSet& transaction,
                                               const IndexStatement& statement);
    // Runs f(const ReadView&) on a transaction's view under the shared lock.
    template <typename F>
    decltype(auto) read_in(const WriteSet& transaction, F&& f) const {
        std::shared_lock lock(mutex_);
        ReadView view(store_, transaction.start_epoch(), &transaction.overlay());
        return f(static_cast<const ReadView&>(view));
    }

    const DatabaseConfig& config() const { return config_; }
    const MemoryBudget& memory_budget() const { return budget_; }
    TransactionManager& tx_manager() { return tx_manager_; }
    StoreMutex& mutex() const { return mutex_; }
    // The outcome of loading the snapshot in the background once it has ended; success while
    // it runs and when there was none. A failure means the graph could not be read: the store
    // is then empty and every change is refused with that error.
    Status load_status() const;
    // The store, for callers that hold the lock themselves.
    LpgStore& store() { return store_; }
    const LpgStore& store() const { return store_; }

private:
    explicit Database(DatabaseConfig config);
    Status check_open() const;
    Status install(std::vector<wal::WalRecord>& records, TxId tx, bool sync);
    // One direct mutation as one commit unit: under the exclusive lock, `plan` reads the store
    // and returns the records of the change (none when there is nothing to change, giving
    // false); they are logged, then installed.
    Result<bool> direct_change(const std::function<Result<ChangeRecords>()>& plan);
    Status open_directory();
    Result<std::optional<uint64_t>> load_newest_snapshot(std::string& passed_over);
    // Starts filling the store from a verified snapshot on a thread of its own; the store's
    // lock waits for it. A log record to replay waits for it too.
    void load_in_background(wal::SnapshotContents contents, std::filesystem::path path);
    // Stops a background load that is still running (the store is then left empty) and waits.
    void stop_loading();
    void note_labels_in_use();
    Status replay_log(std::optional<uint64_t> covered);
    void after_recovery(const wal::RecoveryReport& recovered);
    Result<uint64_t> write_snapshot(const ImageHeader& header, uint64_t covered);
    void remove_covered_files(uint64_t covered);
    void request_checkpoint_if_due();
    bool checkpoint_wanted_at_close() const;
    static Result<QueryResult> run_statement(std::string_view query, const QueryParams& params,
                                             const ReadView& view, LpgStore& store,
                                             WriteSet& writes);
    void update_history_retention();
    // database_indexes.cc
    Status commit_index_change(const wal::WalRecord& record);
    Status adopt_index_catalog_file();

    DatabaseConfig config_;
    MemoryBudget budget_;
    TransactionManager tx_manager_;
    mutable StoreMutex mutex_;
    LpgStore store_;
    // Background load of the snapshot: the thread, its stop flag, and the entity counts of the
    // image, which answer counts while it runs (nothing can change before it ends).
    std::thread loader_;
    std::atomic<bool> stop_loading_{false};
    std::optional<std::pair<uint64_t, uint64_t>> image_counts_;
    LabelUsage label_usage_;  // guarded like the store
    std::optional<DirectoryLock> directory_lock_;  // held while a directory is open
    std::unique_ptr<ChangeLog> log_;
    // Checkpoints: one at a time; while one reads its epoch, history stays retained.
    std::mutex checkpoint_mutex_;
    std::atomic<bool> checkpoint_reading_{false};
    std::atomic<uint64_t> checkpoint_trigger_{kDefaultCheckpointThreshold};
    bool log_replayed_ = false;  // records after the snapshot were replayed at open
    std::vector<std::filesystem::path> set_aside_;  // salvaged log files, kept, never read
    std::unique_ptr<Checkpointer> checkpointer_;
    std::atomic<bool> open_{true};
    // The algorithms' compact graph of the newest commit, reused until the next one.
    std::unique_ptr<GraphSnapshotCache> graph_cache_;
    std::mutex close_mutex_;
};

}  // namespace korvane
