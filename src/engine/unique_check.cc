#include "engine/unique_check.h"

#include "engine/index_changes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

namespace {

// A node as the records leave it, for the labels and keys they touch.
struct TouchedNode {
    bool created = false;
    bool deleted = false;
    std::map<std::string, bool, std::less<>> labels;               // label -> carried
    std::map<std::string, std::optional<Value>, std::less<>> keys;  // key -> value (none: removed)
};

using Touched = std::map<uint64_t, TouchedNode>;

Touched touched_nodes(std::span<const wal::WalRecord> records) {
    Touched touched;
    for (const auto& record : records) {
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, wal::CreateNode>) {
                    TouchedNode& node = touched[r.id.value];
                    node.created = true;
                    for (const auto& label : r.labels) node.labels[std::string(label.view())] = true;
                } else if constexpr (std::is_same_v<R, wal::DeleteNode>) {
                    touched[r.id.value].deleted = true;
                } else if constexpr (std::is_same_v<R, wal::SetNodeProperty>) {
                    touched[r.id.value].keys[std::string(r.key.name())] = r.value;
                } else if constexpr (std::is_same_v<R, wal::RemoveNodeProperty>) {
                    touched[r.id.value].keys[std::string(r.key.name())] = std::nullopt;
                } else if constexpr (std::is_same_v<R, wal::AddLabel>) {
                    touched[r.id.value].labels[std::string(r.label.view())] = true;
                } else if constexpr (std::is_same_v<R, wal::RemoveLabel>) {
                    touched[r.id.value].labels[std::string(r.label.view())] = false;
                }
            },
            record);
    }
    return touched;
}

// Equal under the query language's comparison for the kinds an index holds: integers and
// floats by numeric value.
bool same_value(const Value& a, const Value& b) {
    if (a.is_int() && b.is_int()) return a.int_unchecked() == b.int_unchecked();
    if (a.is_number() && b.is_number()) {
        const double x = a.is_int() ? static_cast<double>(a.int_unchecked()) : a.float_unchecked();
        const double y = b.is_int() ? static_cast<double>(b.int_unchecked()) : b.float_unchecked();
        return x == y;
    }
    return a == b;
}

// The node's label and value once the records are installed; nothing when it is gone or
// lacks the label or the value.
std::optional<Value> final_value(const LpgStore& store, const Touched& touched, uint64_t id,
                                 const CatalogIndex& index) {
    const IndexDefinition& d = index.definition;
    const NodeSlot* slot = store.node_slot(NodeId{id});
    const bool stored = slot && slot->life.alive();
    auto it = touched.find(id);
    const TouchedNode* change = it == touched.end() ? nullptr : &it->second;
    if (change && change->deleted) return std::nullopt;
    if (!stored && !(change && change->created)) return std::nullopt;
    bool labelled = false;
    if (change && change->labels.contains(d.label)) {
        labelled = change->labels.find(d.label)->second;
    } else if (stored) {
        auto label = store.find_label(d.label);
        labelled = label && slot->labels.contains(*label);
    }
    if (!labelled) return std::nullopt;
    if (change && change->keys.contains(d.property)) return change->keys.find(d.property)->second;
    if (!stored) return std::nullopt;
    const Value* value = store.node_properties().get(id, index.key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

std::string shown(const Value& value) {
    if (value.is_string()) return "'" + std::string(value.text_unchecked()) + "'";
    return value.debug_text();
}

Error duplicate(const IndexDefinition& d, bool creating, uint64_t a, uint64_t b,
                const Value& value) {
    const std::string what = creating ? "Cannot create unique constraint " + d.name + ":"
                                      : "Unique constraint " + d.name + " violated:";
    return Error::invalid_value(what + " nodes " + std::to_string(std::min(a, b)) + " and " +
                                std::to_string(std::max(a, b)) + " both have :" + d.label + "(" +
                                d.property + ") = " + shown(value));
}

Status check_index(const LpgStore& store, const Touched& touched, const CatalogIndex& index,
                   bool creating) {
    for (const auto& [id, change] : touched) {
        auto value = final_value(store, touched, id, index);
        if (!value || value->is_null()) continue;
        std::vector<uint64_t> candidates;
        index.index.equal(*value, candidates);
        for (const auto& [other, _] : touched) candidates.push_back(other);
        for (uint64_t other : candidates) {
            if (other == id) continue;
            auto held = final_value(store, touched, other, index);
            if (!held || !same_value(*held, *value)) continue;
            return fail(duplicate(index.definition, creating, id, other, *value));
        }
    }
    return {};
}

// The committed nodes the records leave untouched, among themselves.
Status check_untouched(const LpgStore& store, const Touched& touched, const CatalogIndex& index) {
    const IndexDefinition& d = index.definition;
    auto label = store.find_label(d.label);
    const PropertyColumn* column = store.node_properties().column(index.key);
    if (!label || !column) return {};
    std::map<std::string, std::vector<std::pair<uint64_t, Value>>> seen;
    Status status;
    column->for_each([&](uint64_t id, const Value& value) {
        const NodeSlot* slot = store.node_slot(NodeId{id});
        if (!status || !slot || !slot->life.alive() || !slot->labels.contains(*label)) return;
        if (touched.contains(id)) return;
        auto key = PropertyIndex::encode(value);
        if (!key) return;
        auto& holders = seen[*key];
        for (const auto& [other, held] : holders) {
            if (!same_value(held, value)) continue;
            status = fail(duplicate(d, true, other, id, value));
            return;
        }
        holders.emplace_back(id, value);
    });
    return status;
}

// A unique index the records create: the whole graph as they leave it must satisfy it. Equal
// values the records did not touch mean it cannot be created; those they did, that they
// violate it.
Status check_new_index(const LpgStore& store, const Touched& touched, IndexDefinition d) {
    CatalogIndex probe;
    probe.key = store.find_property_key(d.property).value_or(UINT32_MAX);
    probe.definition = std::move(d);
    if (auto ok = check_untouched(store, touched, probe); !ok) return ok;
    if (touched.empty()) return {};
    fill_index(probe.index, store.node_properties().column(probe.key));
    return check_index(store, touched, probe, false);
}

// Whether the committed index is the one the records leave under its name.
const CatalogIndex* kept_index(const LpgStore& store, const IndexDefinition& d) {
    const CatalogIndex* index = store.property_indexes().find(d.name);
    return index && index->definition == d ? index : nullptr;
}

}  // namespace

Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records) {
    const bool changes_indexes = std::any_of(records.begin(), records.end(), [](const auto& r) {
        return std::holds_alternative<wal::CreateIndex>(r) ||
               std::holds_alternative<wal::DropIndex>(r);
    });
    return check_unique_constraints(store, records, changes_indexes);
}

Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records,
                                bool changes_indexes) {
    const auto& indexes = store.property_indexes().indexes();
    if (!changes_indexes && std::none_of(indexes.begin(), indexes.end(), [](const auto& index) {
            return index->definition.unique;
        })) {
        return {};
    }
    const Touched touched = touched_nodes(records);
    for (const IndexDefinition& d : definitions_after(store.property_indexes(), records)) {
        if (!d.unique || d.on_edges) continue;
        const CatalogIndex* kept = kept_index(store, d);
        auto ok = kept ? check_index(store, touched, *kept, false)
                       : check_new_index(store, touched, d);
        if (!ok) return ok;
    }
    return {};
}

}  // namespace korvane
