// The database's query entry points: autocommit statements and queries inside transactions.
#include "common/query_memory.h"
#include "engine/database.h"
#include "engine/query_processor.h"
#include "engine/unique_check.h"

namespace korvane {

Result<QueryResult> Database::execute(std::string_view query, const QueryParams& params,
                                      ResultEntities* entities) {
    // parse_index_statement gives nothing for other queries, an error for a malformed index
    // statement, and the statement otherwise, so index statements never reach the query engine.
    if (auto statement = parse_index_statement(query)) {
        if (!*statement) return fail(statement->error());
        return run_index_statement(**statement);
    }
    // A placeholder, replaced under the lock so that its start epoch is the snapshot the statement
    // actually reads.
    WriteSet writes(kAutoCommitTx, 0);
    QueryMemory memory(budget_.budget);
    QueryMemoryScope memory_scope(memory);
    // The shared lock ends when the lambda returns, before commit_writes runs as a commit unit
    // that takes the lock exclusively.
    Result<QueryResult> result = [&]() -> Result<QueryResult> {
        std::shared_lock lock(mutex_);
        writes = WriteSet(kAutoCommitTx, store_.current_epoch());
        ReadView view(store_, writes.start_epoch(), &writes.overlay());
        auto ran = run_statement(query, params, view, store_, writes);
        // Entities are copied here, while the view and the shared lock still exist.
        if (ran && entities) *entities = extract_entities(*ran, view);
        return ran;
    }();
    if (!result) return result;
    // A conflict or log failure here discards the query's result, and nothing was applied.
    if (auto committed = commit_writes(writes); !committed) {
        return std::unexpected(committed.error());
    }
    return result;
}

Result<QueryResult> Database::execute_in(WriteSet& transaction, std::string_view query,
                                         const QueryParams& params, ResultEntities* entities) {
    if (auto statement = parse_index_statement(query)) {
        if (!*statement) return fail(statement->error());
        return run_index_statement_in(transaction, **statement);
    }
    QueryMemory memory(budget_.budget);
    QueryMemoryScope memory_scope(memory);
    std::shared_lock lock(mutex_);
    // A failing statement leaves the transaction's earlier writes as they were.
    WriteSet::Savepoint savepoint = transaction.savepoint();
    ReadView view(store_, transaction.start_epoch(), &transaction.overlay());
    // Writes go straight into the transaction, so the savepoint above is what lets a failing
    // statement undo them.
    auto result = run_statement(query, params, view, store_, transaction);
    if (result && entities) *entities = extract_entities(*result, view);
    if (result) {
        transaction.release(savepoint);
    } else {
        transaction.rollback_to(savepoint);
    }
    return result;
}

// One statement: the query, then the checks that only its end can make.
Result<QueryResult> Database::run_statement(std::string_view query, const QueryParams& params,
                                            const ReadView& view, LpgStore& store,
                                            WriteSet& writes) {
    auto result = run_query(query, params, view, store, writes);
    if (!result) return result;
    // Each check sees all the statement's writes; a failure returns its error, and the caller
    // discards those writes.
    if (auto ok = writes.check_plain_deletes(view); !ok) return std::unexpected(ok.error());
    if (auto ok = check_unique_constraints(store, writes.records(), writes.changes_indexes());
        !ok) {
        return std::unexpected(ok.error());
    }
    return result;
}

}  // namespace korvane
