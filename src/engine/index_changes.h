// Index changes as log records: turning CREATE and DROP statements into CreateIndex and
// DropIndex records against the catalog as a writer sees it (the committed catalog plus the
// writer's own earlier changes), and checking at commit that they still apply.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "engine/index_statement.h"
#include "storage/index_catalog.h"
#include "wal/wal_record.h"

namespace korvane {

IndexDefinition definition_of(const wal::CreateIndex& record);
wal::CreateIndex creation_record(const IndexDefinition& definition);

// The definitions the committed catalog holds once `records`' index changes apply, in order.
std::vector<IndexDefinition> definitions_after(const IndexCatalog& catalog,
                                               std::span<const wal::WalRecord> records);

// The record that makes the CREATE or DROP statement, or nothing when IF [NOT] EXISTS
// makes it change nothing; an error when it clashes with `definitions`.
Result<std::optional<wal::WalRecord>> index_change_for(
    const std::vector<IndexDefinition>& definitions, const IndexStatement& statement);

// Whether `records`' index changes still apply, in order, to the catalog as committed now
// (another writer may have created or dropped an index of the same name meanwhile).
Status check_index_changes(const IndexCatalog& catalog, std::span<const wal::WalRecord> records);

}  // namespace korvane
