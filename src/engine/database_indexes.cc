// The database's index statements: creating, dropping and listing property indexes and
// unique constraints. Each change is a commit unit of one log record, so the log and the
// snapshots carry the definitions in step with the graph.
#include "engine/database.h"
#include "engine/index_catalog_file.h"
#include "engine/index_changes.h"
#include "engine/unique_check.h"

namespace korvane {

namespace {

QueryResult no_rows() { return QueryResult{}; }

// One row per definition; the entry count and size of those built and committed as listed.
QueryResult index_rows(const IndexCatalog& catalog, const std::vector<IndexDefinition>& listed) {
    QueryResult result;
    result.columns = {"name", "entity", "label", "property", "unique", "entries", "memory_bytes"};
    using K = LogicalType::Kind;
    result.column_types = {K::String, K::String, K::String, K::String,
                           K::Bool,   K::Int64,  K::Int64};
    for (const IndexDefinition& d : listed) {
        const CatalogIndex* built = catalog.find(d.name);
        if (built && !(built->definition == d)) built = nullptr;
        auto figure = [&](size_t n) {
            return built ? Value(static_cast<int64_t>(n)) : Value();
        };
        result.rows.push_back(
            {Value(d.name), Value(d.on_edges ? "edge" : "node"), Value(d.label), Value(d.property),
             Value(d.unique), figure(built ? built->index.entry_count() : 0),
             figure(built ? built->index.memory_bytes() : 0)});
    }
    return result;
}

}  // namespace

// REQUIRES: mutex_ is held exclusively. The change is logged as a unit of its own, like any
// other, so a crash keeps or loses it whole, in its place among the graph's changes.
Status Database::commit_index_change(const wal::WalRecord& record) {
    std::vector<wal::WalRecord> records{record};
    return install(records, kAutoCommitTx, false);
}

// An index file left by an older version: its definitions go into the log, then it goes.
Status Database::adopt_index_catalog_file() {
    auto definitions = read_index_catalog(*config_.path);
    if (!definitions) return fail(definitions.error());
    if (definitions->empty()) return {};
    std::unique_lock lock(mutex_);
    for (const auto& definition : *definitions) {
        if (store_.property_indexes().find(definition.name)) continue;
        if (config_.read_only) {
            store_.create_index(definition, store_.current_epoch());
        } else if (auto ok = commit_index_change(creation_record(definition)); !ok) {
            return ok;
        }
    }
    return config_.read_only ? Status{} : remove_index_catalog_file(*config_.path);
}

Result<QueryResult> Database::run_index_statement(const IndexStatement& statement) {
    if (statement.kind == IndexStatement::Kind::Show) {
        std::shared_lock lock(mutex_);
        const IndexCatalog& catalog = store_.property_indexes();
        return index_rows(catalog, definitions_after(catalog, {}));
    }
    if (auto ok = check_open(); !ok) return fail(ok.error());
    std::unique_lock lock(mutex_);
    auto change = index_change_for(definitions_after(store_.property_indexes(), {}), statement);
    if (!change) return fail(change.error());
    if (*change) {
        if (auto ok = commit_index_change(**change); !ok) return fail(ok.error());
    }
    return no_rows();
}

// Inside a transaction an index change is one more of its records: it takes effect, for
// everyone, when the transaction commits, and goes with a rollback. Until then the
// transaction's own queries plan without the indexes it creates.
Result<QueryResult> Database::run_index_statement_in(WriteSet& transaction,
                                                     const IndexStatement& statement) {
    if (statement.kind != IndexStatement::Kind::Show) {
        if (auto ok = check_open(); !ok) return fail(ok.error());
    }
    std::shared_lock lock(mutex_);
    const IndexCatalog& catalog = store_.property_indexes();
    auto definitions = definitions_after(catalog, transaction.records());
    if (statement.kind == IndexStatement::Kind::Show) return index_rows(catalog, definitions);
    auto change = index_change_for(definitions, statement);
    if (!change) return fail(change.error());
    if (!*change) return no_rows();
    transaction.records().push_back(std::move(**change));
    if (auto ok = transaction.unique_checks().check(store_, transaction.records()); !ok) {
        transaction.records().pop_back();
        return fail(ok.error());
    }
    return no_rows();
}

}  // namespace korvane
