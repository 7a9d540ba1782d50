/*
 * Checks and applies index creations and drops against a list of definitions. index_change_for
 * turns one parsed statement into a CreateIndex or DropIndex record. apply_change replays such a
 * record onto a list, reusing index_change_for for creations so that replay and statement share
 * the same clash rules. check_index_changes replays a writer's records onto the catalog as
 * committed now, and definitions_after replays them to produce the resulting list.
 */
#include "engine/index_changes.h"

#include <algorithm>

namespace korvane {
namespace {

// The name is ignored here: a plain and a unique definition on the same label and property are not
// equivalent.
bool equivalent(const IndexDefinition& a, const IndexDefinition& b) {
    return a.on_edges == b.on_edges && a.label == b.label && a.property == b.property &&
           a.unique == b.unique;
}

auto named(std::string_view name) {
    return [name](const IndexDefinition& d) { return d.name == name; };
}

// The record index_change_for would make is discarded and only its verdict matters; the statement
// leaves if_not_exists unset, so any clash is an error. A drop removes by name whatever its
// uniqueness, and records of other kinds change nothing.
Status apply_change(std::vector<IndexDefinition>& definitions, const wal::WalRecord& record) {
    if (const auto* create = std::get_if<wal::CreateIndex>(&record)) {
        IndexStatement statement{IndexStatement::Kind::Create, definition_of(*create)};
        auto change = index_change_for(definitions, statement);
        if (!change) return fail(change.error());
        definitions.push_back(std::move(statement.definition));
    } else if (const auto* drop = std::get_if<wal::DropIndex>(&record)) {
        auto found = std::find_if(definitions.begin(), definitions.end(), named(drop->name.view()));
        if (found == definitions.end()) {
            return fail(Error::invalid_value("No index or constraint named " +
                                             std::string(drop->name.view())));
        }
        definitions.erase(found);
    }
    return {};
}

std::vector<IndexDefinition> committed(const IndexCatalog& catalog) {
    std::vector<IndexDefinition> definitions;
    for (const auto& index : catalog.indexes()) definitions.push_back(index->definition);
    return definitions;
}

}  // namespace

IndexDefinition definition_of(const wal::CreateIndex& r) {
    return {std::string(r.name.view()), r.on_edges, std::string(r.label.view()),
            std::string(r.property.name()), r.unique};
}

wal::CreateIndex creation_record(const IndexDefinition& d) {
    return wal::CreateIndex{SharedText(d.name), d.on_edges, SharedText(d.label),
                            PropertyKey(d.property), d.unique};
}

std::vector<IndexDefinition> definitions_after(const IndexCatalog& catalog,
                                               std::span<const wal::WalRecord> records) {
    std::vector<IndexDefinition> definitions = committed(catalog);
    // The records were checked as they were made, so none fails here.
    for (const auto& record : records) (void)apply_change(definitions, record);
    return definitions;
}

Result<std::optional<wal::WalRecord>> index_change_for(
    const std::vector<IndexDefinition>& definitions, const IndexStatement& statement) {
    const IndexDefinition& wanted = statement.definition;
    if (statement.kind == IndexStatement::Kind::Create) {
        for (const IndexDefinition& d : definitions) {
            // The first definition that has the wanted name or is equivalent decides, and a name
            // clash is reported before equivalence. Example: with plain index_Person_name on
            // Person.name, CREATE INDEX by_name FOR (n:Person) ON (n.name) fails as equivalent to
            // index_Person_name.
            if (d.name != wanted.name && !equivalent(d, wanted)) continue;
            if (statement.if_not_exists) return std::nullopt;
            if (d.name == wanted.name) {
                return fail(Error::invalid_value("An index or constraint named " + d.name +
                                                 " already exists"));
            }
            return fail(Error::invalid_value("An equivalent index already exists: " + d.name));
        }
        return wal::WalRecord(creation_record(wanted));
    }
    auto found = std::find_if(definitions.begin(), definitions.end(), named(wanted.name));
    if (found == definitions.end()) {
        if (statement.if_exists) return std::nullopt;
        return fail(Error::invalid_value("No index or constraint named " + wanted.name));
    }
    // The statement's unique flag records whether it said CONSTRAINT, so DROP INDEX on a
    // constraint and DROP CONSTRAINT on an index are both refused.
    if (found->unique != wanted.unique) {
        return fail(Error::invalid_value(
            wanted.name + (found->unique ? " is a constraint: use DROP CONSTRAINT"
                                         : " is an index: use DROP INDEX")));
    }
    return wal::WalRecord(wal::DropIndex{SharedText(wanted.name)});
}

Status check_index_changes(const IndexCatalog& catalog, std::span<const wal::WalRecord> records) {
    std::vector<IndexDefinition> definitions;
    bool any = false;
    for (const auto& record : records) {
        const bool change = std::holds_alternative<wal::CreateIndex>(record) ||
                            std::holds_alternative<wal::DropIndex>(record);
        if (!change) continue;
        // The committed definitions are copied only at the first index change, so record lists
        // that contain none cost no copy.
        if (!any) definitions = committed(catalog);
        any = true;
        // Each change sees the ones before it: a create followed by a drop of the same name
        // passes, while two creates of one name fail.
        if (auto ok = apply_change(definitions, record); !ok) return ok;
    }
    return {};
}

}  // namespace korvane
