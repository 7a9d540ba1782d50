/*
 * Every change, whether a direct call, a transaction's write set or a commit unit, ends in install
 * under the exclusive mutex_. install checks the database is open and writable, validates index
 * changes and unique constraints, appends the records to the log, takes an epoch, applies each
 * record to the store and graph cache, and publishes the epoch last. Direct changes build records
 * in a plan callback run under that lock, so checks and id allocation see the state install
 * applies to. Transactions keep history retained while they are active and commit
 * first-committer-wins after a conflict check.
 */
#include "engine/database.h"
#include "engine/index_changes.h"
#include "engine/unique_check.h"

#include <mutex>

#include "common/diagnostics.h"
#include "engine/checkpointer.h"
#include "engine/record_applier.h"
#include "engine/store_graph_source.h"
#include "engine/wal_change_log.h"
#include "wal/wal_manager.h"

namespace korvane {

// Spill files go to the configured spill_path, else a "spill" directory under the database path,
// else nowhere when there is no path.
Database::Database(DatabaseConfig config)
    : config_(std::move(config)),
      budget_(MemoryBudget::from(config_.memory_limit,
                                 config_.spill_path ? config_.spill_path
                                 : config_.path     ? std::optional(*config_.path / "spill")
                                                    : std::nullopt)),
      graph_cache_(std::make_unique<GraphSnapshotCache>()) {}

Result<std::shared_ptr<Database>> Database::open(DatabaseConfig config) {
    std::shared_ptr<Database> db(new Database(std::move(config)));
    // The directory and index catalog are opened only when the log is enabled and a path is given.
    if (db->config_.wal_enabled && db->config_.path) {
        auto opened = db->open_directory();
        if (opened) opened = db->adopt_index_catalog_file();
        if (!opened) {
            db->open_.store(false);  // nothing to close
            return std::unexpected(opened.error());
        }
    }
    return db;
}

Database::~Database() {
    stop_loading();
    // Errors from close cannot leave a destructor, so they are reported as a diagnostic.
    if (auto closed = close(); !closed) {
        emit_diagnostic(LogLevel::Error, "Error closing database: " + closed.error().display());
    }
}

Status Database::close() {
    // close_mutex_ serializes closes; a later close finds open_ false and returns at once.
    std::lock_guard guard(close_mutex_);
    if (!open_.load()) return {};
    stop_loading();
    // Destroying the checkpointer stops its thread, waiting out a checkpoint it is running, so the
    // close-time checkpoint below never overlaps it.
    checkpointer_.reset();
    if (checkpoint_wanted_at_close()) {
        // The log holds every change, so a failed image costs only the next opening's time.
        if (auto written = checkpoint(); !written) {
            emit_diagnostic(LogLevel::Warning,
                            "Checkpoint at close failed: " + written.error().display());
        }
    }
    // Taken before mutex_, so the log closes only after any checkpoint holding checkpoint_mutex_
    // has ended.
    std::lock_guard one_checkpoint(checkpoint_mutex_);
    // Under the exclusive lock, so that no commit unit is between its check and its install.
    std::unique_lock lock(mutex_);
    if (log_) {
        // The last transaction id and current epoch are handed to the log as it closes.
        auto closed = log_->close(tx_manager_.last_tx(), tx_manager_.current_epoch());
        if (!closed) return closed;
        log_.reset();
    }
    // A failed log close returns before this point, so the database still counts as open.
    directory_lock_.reset();
    open_.store(false);
    return {};
}

Status Database::check_open() const {
    // When several checks would fail, the order picks the error: closed beats a failed load, which
    // beats read-only.
    if (!open_.load()) return fail(Error::database_closed());
    if (auto loaded = load_status(); !loaded) return loaded;
    if (config_.read_only) {
        return fail(Error::transaction(
            {TransactionError::Kind::ReadOnly, "Database is opened read-only: changes are refused"}));
    }
    return {};
}

// Requires the exclusive lock. The log comes first: a unit it refuses changes nothing.
Status Database::install(std::vector<wal::WalRecord>& records, TxId tx, bool sync) {
    if (auto ok = check_open(); !ok) return ok;
    bool transaction = tx != kAutoCommitTx;
    // A failed start_epoch leaves the transaction unusable; commit is called only to obtain the
    // manager's error for it.
    if (transaction && !tx_manager_.start_epoch(tx)) {
        return std::unexpected(tx_manager_.commit(tx).error());  // the manager's own message
    }
    // Both validations run before the log is touched, so a refused unit leaves no record; a
    // transaction that fails them is aborted.
    Status valid = check_index_changes(store_.property_indexes(), records);
    if (valid) valid = check_unique_constraints(store_, records);
    if (auto unique = valid; !unique) {
        if (transaction) {
            (void)tx_manager_.abort(tx);
            update_history_retention();
        }
        return unique;
    }
    if (log_ && !records.empty()) {
        if (auto logged = log_->append_unit(records, tx, sync); !logged) return logged;
    }
    // An empty auto-commit unit takes no epoch; an empty transaction still commits so the manager
    // ends it.
    if (!transaction && records.empty()) return {};
    // A transaction's epoch comes from its commit; an auto-commit unit advances the epoch itself.
    uint64_t epoch = transaction ? tx_manager_.commit(tx)->value : tx_manager_.advance_epoch().value;
    // Captured before the records apply, so the cache can tell whether this unit changed the
    // topology.
    const uint64_t topology_before = store_.topology_epoch();
    RecordApplier applier(store_, epoch);
    for (const auto& record : records) {
        applier.apply(record);
        label_usage_.note(record, store_);
    }
    graph_cache_->note_commit(records, store_, epoch, topology_before);
    // Published only after every record and the cache note are in, so the new epoch is never
    // announced half applied.
    store_.publish_epoch(epoch);
    // Retention is reconsidered after a commit, which may have ended the last active transaction.
    if (store_.retains_history()) update_history_retention();
    return {};
}

void Database::update_history_retention() {
    // History is kept while any transaction is active or a checkpoint is reading.
    store_.set_retain_history(tx_manager_.active_count() > 0 || checkpoint_reading_.load());
}

WriteSet Database::begin_transaction() {
    std::unique_lock lock(mutex_);
    TxId tx = tx_manager_.begin();
    // Switched on under the lock before the start epoch is read, so history is kept from the
    // transaction's first epoch.
    store_.set_retain_history(true);
    return WriteSet(tx, tx_manager_.start_epoch(tx)->value);
}

namespace {

Error write_conflict(EntityId entity) {
    return Error::transaction({TransactionError::Kind::WriteConflict,
                               "Write-write conflict on entity " + debug_text(entity)});
}

// First committer wins: every existing entity the writer changed must be unchanged since its
// snapshot, and every edge it created must still have both endpoints.
Status check_conflicts(const LpgStore& store, const WriteSet& writes) {
    const uint64_t start = writes.start_epoch();
    const TxOverlay& overlay = writes.overlay();
    // Only the first conflict is reported; once one is found, later entries are skipped.
    std::optional<EntityId> conflict;
    overlay.for_each_node_entry([&](NodeId id, const OverlayNode& entry) {
        // Nodes this writer created have no earlier version to conflict with. Example: a snapshot
        // at epoch 5 and a node changed at epoch 7 is a conflict.
        if (conflict || entry.created) return;
        const NodeSlot* slot = store.node_slot(id);
        if (slot && slot->life.changed > start) conflict = EntityId::node(id);
    });
    overlay.for_each_edge_entry([&](EdgeId id, const OverlayEdge& entry) {
        if (conflict) return;
        if (!entry.created) {
            const EdgeSlot* slot = store.edge_slot(id);
            if (slot && slot->life.changed > start) conflict = EntityId::edge(id);
            return;
        }
        // An endpoint the same writer created counts as present; otherwise it must still be alive,
        // so a concurrent delete of an endpoint is a conflict.
        for (NodeId end : {entry.ends.src, entry.ends.dst}) {
            const OverlayNode* created = overlay.node(end);
            if (created && created->created) continue;
            const NodeSlot* slot = store.node_slot(end);
            if (!slot || !slot->life.alive()) conflict = EntityId::node(end);
        }
    });
    if (conflict) return fail(write_conflict(*conflict));
    return {};
}

}  // namespace

Status Database::commit_writes(WriteSet& writes) {
    bool transaction = writes.tx() != kAutoCommitTx;
    // An empty auto-commit write set returns before even the open check; an empty transaction
    // still goes on to commit.
    if (writes.empty() && !transaction) return {};
    if (auto ok = check_open(); !ok) return ok;
    std::unique_lock lock(mutex_);
    // Conflicts are checked under the same lock as install, so no commit can come between the
    // check and the install.
    if (auto ok = check_conflicts(store_, writes); !ok) {
        if (transaction) {
            (void)tx_manager_.abort(writes.tx());
            update_history_retention();
        }
        return ok;
    }
    // Transactions pass sync as true; auto-commit writes pass false.
    return install(writes.records(), writes.tx(), transaction);
}

Status Database::rollback(WriteSet& writes) {
    auto aborted = tx_manager_.abort(writes.tx());
    // Turning retention off needs the exclusive lock. A rollback run by a finalizer may come
    // while this very thread holds the shared lock, so it never waits: when the lock is busy,
    // the next commit turns retention off instead.
    std::unique_lock lock(mutex_, std::try_to_lock);
    // The abort itself runs without mutex_.
    if (lock.owns_lock()) update_history_retention();
    return aborted;
}

Status Database::commit_unit(std::vector<wal::WalRecord>& records, TxId tx, bool sync,
                             const std::function<Status(LpgStore&)>& validate) {
    if (auto ok = check_open(); !ok) return ok;
    std::unique_lock lock(mutex_);
    // validate sees the store under the exclusive lock, so what it checks still holds when install
    // runs.
    if (validate) {
        if (auto ok = validate(store_); !ok) return ok;
    }
    return install(records, tx, sync);
}

namespace {

template <typename Id, typename SetRecord>
void append_properties(ChangeRecords& records, Id id,
                       const PropertyInput* properties) {
    // A null property list adds no records.
    if (!properties) return;
    for (const auto& [key, value] : *properties) {
        records.push_back(SetRecord{id, PropertyKey(key), value});
    }
}

bool node_exists(const LpgStore& store, NodeId id) {
    const NodeSlot* slot = store.node_slot(id);
    return slot && slot->life.alive();
}

bool edge_exists(const LpgStore& store, EdgeId id) {
    const EdgeSlot* slot = store.edge_slot(id);
    return slot && slot->life.alive();
}

}  // namespace

Result<bool> Database::direct_change(const std::function<Result<ChangeRecords>()>& plan) {
    if (auto ok = check_open(); !ok) return std::unexpected(ok.error());
    std::unique_lock lock(mutex_);
    // The plan runs under the lock, so its existence checks and id allocations match the state
    // install applies to.
    auto records = plan();
    if (!records) return std::unexpected(records.error());
    // No records means nothing to change: false, with nothing logged and no epoch taken.
    if (records->empty()) return false;
    // Direct changes are appended without forcing a sync.
    if (auto ok = install(*records, kAutoCommitTx, false); !ok) return std::unexpected(ok.error());
    return true;
}

Result<NodeId> Database::create_node(std::span<const std::string> labels,
                                     const PropertyInput* properties) {
    NodeId id;
    auto done = direct_change([&]() -> Result<ChangeRecords> {
        // The id is allocated inside the plan, under the lock, written to the captured id and
        // returned on success.
        id = store_.allocate_node_id();
        wal::CreateNode create{id, {}};
        create.labels.reserve(labels.size());
        for (const auto& label : labels) create.labels.emplace_back(label);
        ChangeRecords records{std::move(create)};
        append_properties<NodeId, wal::SetNodeProperty>(records, id, properties);
        return records;
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

Result<EdgeId> Database::create_edge(NodeId src, NodeId dst, std::string_view edge_type,
                                     const PropertyInput* properties) {
    EdgeId id;
    auto done = direct_change([&]() -> Result<ChangeRecords> {
        // Both endpoints must be alive; a missing one fails with its id before an edge id is
        // allocated.
        for (NodeId end : {src, dst}) {
            if (!node_exists(store_, end)) return fail(Error::node_not_found(end));
        }
        id = store_.allocate_edge_id();
        ChangeRecords records{wal::CreateEdge{id, src, dst, SharedText(edge_type)}};
        append_properties<EdgeId, wal::SetEdgeProperty>(records, id, properties);
        return records;
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

Result<bool> Database::delete_node(NodeId id) {
    return direct_change([&]() -> Result<ChangeRecords> {
        // Deleting an absent node is not an error; it reports false.
        if (!node_exists(store_, id)) return ChangeRecords{};
        // Each incident edge is deleted, and logged, before the node; a self-loop once.
        ChangeRecords records;
        ReadView view(store_);
        view.for_each_edge(id, Direction::Outgoing,
                           [&](EdgeId edge, NodeId) { records.push_back(wal::DeleteEdge{edge}); });
        // A self-loop is seen by both walks, so the incoming walk skips edges whose source is this
        // node.
        view.for_each_edge(id, Direction::Incoming, [&](EdgeId edge, NodeId source) {
            if (source != id) records.push_back(wal::DeleteEdge{edge});
        });
        records.push_back(wal::DeleteNode{id});
        return records;
    });
}

Result<bool> Database::delete_edge(EdgeId id) {
    return direct_change([&]() -> Result<ChangeRecords> {
        if (!edge_exists(store_, id)) return ChangeRecords{};
        return ChangeRecords{wal::DeleteEdge{id}};
    });
}

Status Database::set_node_property(NodeId id, std::string_view key, Value value) {
    auto done = direct_change([&]() -> Result<ChangeRecords> {
        // Setting a property on a missing node is an error, unlike removing one.
        if (!node_exists(store_, id)) return fail(Error::node_not_found(id));
        return ChangeRecords{wal::SetNodeProperty{id, PropertyKey(key), std::move(value)}};
    });
    if (!done) return std::unexpected(done.error());
    return {};
}

Status Database::set_edge_property(EdgeId id, std::string_view key, Value value) {
    auto done = direct_change([&]() -> Result<ChangeRecords> {
        if (!edge_exists(store_, id)) return fail(Error::edge_not_found(id));
        return ChangeRecords{wal::SetEdgeProperty{id, PropertyKey(key), std::move(value)}};
    });
    if (!done) return std::unexpected(done.error());
    return {};
}

Result<bool> Database::remove_node_property(NodeId id, std::string_view key) {
    return direct_change([&]() -> Result<ChangeRecords> {
        auto key_id = store_.find_property_key(key);
        // Nothing to remove when the node is gone, the key name was never registered, or the node
        // has no value for it; each gives false with no log record.
        if (!node_exists(store_, id) || !key_id || !store_.node_properties().get(id.value, *key_id)) {
            return ChangeRecords{};
        }
        return ChangeRecords{wal::RemoveNodeProperty{id, PropertyKey(key)}};
    });
}

Result<bool> Database::remove_edge_property(EdgeId id, std::string_view key) {
    return direct_change([&]() -> Result<ChangeRecords> {
        auto key_id = store_.find_property_key(key);
        // As for nodes: an absent edge, unknown key or missing value gives false.
        if (!edge_exists(store_, id) || !key_id || !store_.edge_properties().get(id.value, *key_id)) {
            return ChangeRecords{};
        }
        return ChangeRecords{wal::RemoveEdgeProperty{id, PropertyKey(key)}};
    });
}

std::optional<Node> Database::get_node(NodeId id) const {
    return read([&](const ReadView& view) { return view.node(id); });
}

std::optional<Edge> Database::get_edge(EdgeId id) const {
    return read([&](const ReadView& view) { return view.edge_record(id); });
}

// While the snapshot loads, its header answers: nothing can change before the load ends.
uint64_t Database::node_count() const {
    if (image_counts_ && !mutex_.loaded()) return image_counts_->first;
    return read([](const ReadView& view) { return view.node_count(); });
}

uint64_t Database::edge_count() const {
    if (image_counts_ && !mutex_.loaded()) return image_counts_->second;
    return read([](const ReadView& view) { return view.edge_count(); });
}

DbStats Database::stats() const {
    return read([this](const ReadView& view) {
        const LpgStore& store = view.store();
        // The label count comes from label_usage_, which install updates record by record.
        return DbStats{view.node_count(), view.edge_count(), label_usage_.count(),
                       store.property_key_count()};
    });
}

void Database::read_graph(const std::function<void(const algo::GraphSource&)>& fn) const {
    // The graph source pairs the read view with the graph cache that install updates on each
    // commit.
    read([&](const ReadView& view) { fn(StoreGraphSource(view, graph_cache_.get())); });
}

}  // namespace korvane
