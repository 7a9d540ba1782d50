// The database's index statements: creating, dropping and listing property indexes and
// unique constraints, and restoring them when a directory opens.
#include "engine/database.h"
#include "engine/index_catalog_file.h"
#include "engine/unique_check.h"

namespace korvane {

namespace {

QueryResult no_rows() { return QueryResult{}; }

QueryResult index_rows(const IndexCatalog& catalog) {
    QueryResult result;
    result.columns = {"name", "entity", "label", "property", "unique", "entries", "memory_bytes"};
    using K = LogicalType::Kind;
    result.column_types = {K::String, K::String, K::String, K::String,
                           K::Bool,   K::Int64,  K::Int64};
    for (const auto& index : catalog.indexes()) {
        const IndexDefinition& d = index->definition;
        result.rows.push_back({Value(d.name), Value(d.on_edges ? "edge" : "node"), Value(d.label),
                               Value(d.property), Value(d.unique),
                               Value(static_cast<int64_t>(index->index.entry_count())),
                               Value(static_cast<int64_t>(index->index.memory_bytes()))});
    }
    return result;
}

bool equivalent(const IndexDefinition& a, const IndexDefinition& b) {
    return a.on_edges == b.on_edges && a.label == b.label && a.property == b.property &&
           a.unique == b.unique;
}

}  // namespace

// REQUIRES: mutex_ is held exclusively.
CatalogIndex& Database::build_index(IndexDefinition definition) {
    const uint32_t key = store_.property_key_id(definition.property);
    const PropertyColumn* column = definition.on_edges ? store_.edge_properties().column(key)
                                                       : store_.node_properties().column(key);
    return store_.property_indexes().add(std::move(definition), key, store_.current_epoch(),
                                         column);
}

// REQUIRES: mutex_ is held exclusively.
Status Database::save_index_catalog() {
    if (!config_.wal_enabled || !config_.path) return {};
    std::vector<IndexDefinition> definitions;
    for (const auto& index : store_.property_indexes().indexes()) {
        definitions.push_back(index->definition);
    }
    return write_index_catalog(*config_.path, definitions);
}

Status Database::restore_indexes() {
    auto definitions = read_index_catalog(*config_.path);
    if (!definitions) return fail(definitions.error());
    for (auto& definition : *definitions) build_index(std::move(definition));
    return {};
}

Result<QueryResult> Database::create_index(const IndexStatement& statement) {
    IndexCatalog& catalog = store_.property_indexes();
    const IndexDefinition& wanted = statement.definition;
    for (const auto& index : catalog.indexes()) {
        const IndexDefinition& d = index->definition;
        if (d.name != wanted.name && !equivalent(d, wanted)) continue;
        if (statement.if_not_exists) return no_rows();
        if (d.name == wanted.name) {
            return fail(Error::invalid_value("An index or constraint named " + d.name +
                                             " already exists"));
        }
        return fail(Error::invalid_value("An equivalent index already exists: " + d.name));
    }
    CatalogIndex& built = build_index(wanted);
    Status ok = wanted.unique ? check_unique_index(store_, built) : Status{};
    if (ok) ok = save_index_catalog();
    if (!ok) {
        catalog.remove(wanted.name);
        return fail(ok.error());
    }
    return no_rows();
}

Result<QueryResult> Database::drop_index(const IndexStatement& statement) {
    IndexCatalog& catalog = store_.property_indexes();
    const std::string& name = statement.definition.name;
    const CatalogIndex* found = catalog.find(name);
    if (!found) {
        if (statement.if_exists) return no_rows();
        return fail(Error::invalid_value("No index or constraint named " + name));
    }
    if (found->definition.unique != statement.definition.unique) {
        return fail(Error::invalid_value(
            name + (found->definition.unique ? " is a constraint: use DROP CONSTRAINT"
                                             : " is an index: use DROP INDEX")));
    }
    const IndexDefinition kept = found->definition;
    catalog.remove(name);
    if (auto ok = save_index_catalog(); !ok) {
        build_index(kept);
        return fail(ok.error());
    }
    return no_rows();
}

Result<QueryResult> Database::run_index_statement(const IndexStatement& statement) {
    if (auto ok = check_open(); !ok) return fail(ok.error());
    if (statement.kind == IndexStatement::Kind::Show) {
        std::shared_lock lock(mutex_);
        return index_rows(store_.property_indexes());
    }
    std::unique_lock lock(mutex_);
    if (statement.kind == IndexStatement::Kind::Create) return create_index(statement);
    return drop_index(statement);
}

}  // namespace korvane
