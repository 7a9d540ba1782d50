// The database's query entry points: autocommit statements and queries inside transactions.
#include "engine/database.h"
#include "engine/query_processor.h"

namespace korvane {

Result<QueryResult> Database::execute(std::string_view query, const QueryParams& params,
                                      ResultEntities* entities) {
    WriteSet writes(kAutoCommitTx, 0);
    Result<QueryResult> result = [&]() -> Result<QueryResult> {
        std::shared_lock lock(mutex_);
        writes = WriteSet(kAutoCommitTx, store_.current_epoch());
        ReadView view(store_, writes.start_epoch(), &writes);
        auto ran = run_query(query, params, view, store_, writes);
        if (ran && entities) *entities = extract_entities(*ran, view);
        return ran;
    }();
    if (!result) return result;
    if (auto committed = commit_writes(writes); !committed) {
        return std::unexpected(committed.error());
    }
    return result;
}

Result<QueryResult> Database::execute_in(WriteSet& transaction, std::string_view query,
                                         const QueryParams& params, ResultEntities* entities) {
    std::shared_lock lock(mutex_);
    // A failing statement leaves the transaction's earlier writes as they were.
    WriteSet attempt = transaction;
    ReadView view(store_, attempt.start_epoch(), &attempt);
    auto result = run_query(query, params, view, store_, attempt);
    if (result && entities) *entities = extract_entities(*result, view);
    if (result) transaction = std::move(attempt);
    return result;
}

}  // namespace korvane
