/*
 * Checks whether change records would break unique node constraints, and keeps its work between
 * calls. UniqueChecks::check keeps a State: the committed epoch it checked against, how many
 * records already passed, each constraint, and the nodes the records touch. start rebuilds all of
 * this when the epoch moves, when there are fewer records than already passed, or when new records
 * create or drop an index. Otherwise only the new records are noted. Each changed node's final
 * value is then filed under its key in holders, and check_node looks for an equal value among
 * committed nodes and other holders. For constraints the records create, check_untouched also
 * compares the untouched committed nodes among themselves.
 */
#include "engine/unique_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "engine/index_changes.h"
#include "storage/lpg_store.h"

namespace korvane {

namespace {

// Stored in State::epoch after a failure, so the next check call sees an epoch that differs from
// the store's and rebuilds through start.
constexpr uint64_t kNoEpoch = UINT64_MAX;

template <typename T>
using Named = std::vector<std::pair<std::string, T>>;

// A linear scan that returns the first match; set_named keeps each name once, so the first match
// is the only one.
template <typename T>
const T* find_named(const Named<T>& items, std::string_view name) {
    for (const auto& [n, item] : items) {
        if (n == name) return &item;
    }
    return nullptr;
}

template <typename T>
void set_named(Named<T>& items, std::string_view name, T item) {
    // An existing name is overwritten in place, so the last write for a name wins and lists never
    // hold a name twice.
    for (auto& [n, held] : items) {
        if (n == name) {
            held = std::move(item);
            return;
        }
    }
    items.emplace_back(std::string(name), std::move(item));
}

// A node as the records leave it, for the labels and keys some constraint watches.
struct TouchedNode {
    bool created = false;
    // Takes precedence in final_value over every other note, even when the same records also
    // created the node.
    bool deleted = false;
    Named<bool> labels;               // label -> carried
    Named<std::optional<Value>> keys;  // key -> value (none: removed)
};

using Touched = boost::unordered_flat_map<uint64_t, TouchedNode>;

struct Constraint {
    IndexDefinition definition;
    // UINT32_MAX when the store has no id for the property name.
    uint32_t key = UINT32_MAX;
    const CatalogIndex* committed = nullptr;  // the committed index, when the records keep it
    PropertyIndex probe;                      // else the committed values of its label's nodes
    // The touched nodes by the key of their value as the records leave it, and back.
    boost::unordered_flat_map<std::string, std::vector<uint64_t>> holders;
    // The reverse of holders: it lets refresh_holders find a node's previous key and drop it
    // before filing the node again.
    boost::unordered_flat_map<uint64_t, std::string> held;

    const PropertyIndex& committed_values() const { return committed ? committed->index : probe; }
};

// Equal under the query language's comparison for the kinds an index holds: integers and
// floats by numeric value.
bool same_value(const Value& a, const Value& b) {
    // Two integers are compared as integers, because doubles would merge large neighbours such as
    // 2^53 and 2^53+1.
    if (a.is_int() && b.is_int()) return a.int_unchecked() == b.int_unchecked();
    if (a.is_number() && b.is_number()) {
        // With mixed kinds, both sides are widened to double, so 1 and 1.0 are equal.
        const double x = a.is_int() ? static_cast<double>(a.int_unchecked()) : a.float_unchecked();
        const double y = b.is_int() ? static_cast<double>(b.int_unchecked()) : b.float_unchecked();
        return x == y;
    }
    return a == b;
}

// Equal values (same_value) share a key; kinds no index holds are keyed by their text.
std::string value_key(const Value& value) {
    if (auto key = PropertyIndex::encode(value)) return std::move(*key);
    // Values that encode cannot key get their text behind a marker byte instead.
    return "\x7f" + value.debug_text();
}

std::string shown(const Value& value) {
    if (value.is_string()) return "'" + std::string(value.text_unchecked()) + "'";
    return value.debug_text();
}

Error duplicate(const IndexDefinition& d, bool creating, uint64_t a, uint64_t b,
                const Value& value) {
    const std::string what = creating ? "Cannot create unique constraint " + d.name + ":"
                                      : "Unique constraint " + d.name + " violated:";
    // The smaller id is printed first, so the message is the same whichever node was checked
    // first: a=9 and b=4 give "nodes 4 and 9".
    return Error::invalid_value(what + " nodes " + std::to_string(std::min(a, b)) + " and " +
                                std::to_string(std::max(a, b)) + " both have :" + d.label + "(" +
                                d.property + ") = " + shown(value));
}

bool changes_indexes(std::span<const wal::WalRecord> records) {
    // Only these two record kinds can change the set of indexes, and with it the constraints to
    // check.
    return std::any_of(records.begin(), records.end(), [](const auto& r) {
        return std::holds_alternative<wal::CreateIndex>(r) ||
               std::holds_alternative<wal::DropIndex>(r);
    });
}

}  // namespace

struct UniqueChecks::State {
    uint64_t epoch = kNoEpoch;  // the committed epoch the checks so far were made against
    size_t checked = 0;         // records[0, checked) passed
    std::vector<Constraint> constraints;
    // The labels and properties of all constraints, used by note to ignore records that no
    // constraint can see; entries may repeat.
    std::vector<std::string> watched_labels;
    std::vector<std::string> watched_keys;
    Touched touched;

    bool watches_label(std::string_view label) const {
        return std::find(watched_labels.begin(), watched_labels.end(), label) !=
               watched_labels.end();
    }
    bool watches_key(std::string_view key) const {
        return std::find(watched_keys.begin(), watched_keys.end(), key) != watched_keys.end();
    }
    void note(const wal::WalRecord& record, std::vector<uint64_t>& changed);
    std::optional<Value> final_value(const LpgStore& store, uint64_t id,
                                     const Constraint& c) const;
    void refresh_holders(const LpgStore& store, Constraint& c, uint64_t id);
    Status check_node(const LpgStore& store, const Constraint& c, uint64_t id) const;
    Status check_untouched(const LpgStore& store, const Constraint& c) const;
    Status start(const LpgStore& store, std::span<const wal::WalRecord> records,
                 std::vector<uint64_t>& changed);
};

// Records the change `record` makes to a watched label or key of a node.
void UniqueChecks::State::note(const wal::WalRecord& record, std::vector<uint64_t>& changed) {
    // CreateNode and DeleteNode always mark the node changed, because either can put a node into
    // or take it out of any constraint. Property and label records count only for watched names.
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, wal::CreateNode>) {
                TouchedNode& node = touched[r.id.value];
                node.created = true;
                for (const auto& label : r.labels) {
                    // Only watched labels are written down, so a created node without an entry for
                    // a label does not carry it: final_value finds no note and no stored node.
                    if (watches_label(label.view())) set_named(node.labels, label.view(), true);
                }
                changed.push_back(r.id.value);
            } else if constexpr (std::is_same_v<R, wal::DeleteNode>) {
                touched[r.id.value].deleted = true;
                changed.push_back(r.id.value);
            } else if constexpr (std::is_same_v<R, wal::SetNodeProperty> ||
                                 std::is_same_v<R, wal::RemoveNodeProperty>) {
                // A record for an unwatched key neither touches the node nor adds it to changed.
                if (!watches_key(r.key.name())) return;
                std::optional<Value> value;
                // A removal leaves the value empty, which final_value reads as "property removed".
                if constexpr (std::is_same_v<R, wal::SetNodeProperty>) value = r.value;
                set_named(touched[r.id.value].keys, r.key.name(), std::move(value));
                changed.push_back(r.id.value);
            } else if constexpr (std::is_same_v<R, wal::AddLabel> ||
                                 std::is_same_v<R, wal::RemoveLabel>) {
                if (!watches_label(r.label.view())) return;
                // The last Add or Remove for a label decides whether the node carries it.
                set_named(touched[r.id.value].labels, r.label.view(),
                          std::is_same_v<R, wal::AddLabel>);
                changed.push_back(r.id.value);
            }
        },
        record);
}

// The node's value once the records are installed; nothing when it is gone or lacks the label
// or the value.
std::optional<Value> UniqueChecks::State::final_value(const LpgStore& store, uint64_t id,
                                                      const Constraint& c) const {
    const IndexDefinition& d = c.definition;
    const NodeSlot* slot = store.node_slot(NodeId{id});
    const bool stored = slot && slot->life.alive();
    auto it = touched.find(id);
    const TouchedNode* change = it == touched.end() ? nullptr : &it->second;
    // Deletion wins over every other note, since a deleted node holds no value.
    if (change && change->deleted) return std::nullopt;
    // A node that is neither alive in the store nor created by the records has no value.
    if (!stored && !(change && change->created)) return std::nullopt;
    const bool* carried = change ? find_named(change->labels, d.label) : nullptr;
    bool labelled = carried && *carried;
    // The store's labels are consulted only when the records never mention this label. Example: a
    // committed labelled node with a RemoveLabel record has carried false, so it yields nothing.
    if (!carried && stored) {
        auto label = store.find_label(d.label);
        labelled = label && slot->labels.contains(*label);
    }
    if (!labelled) return std::nullopt;
    // A value noted from the records overrides the stored one, and an empty note (removed) yields
    // nothing.
    if (const auto* value = change ? find_named(change->keys, d.property) : nullptr) return *value;
    // A created node whose records never set the property has no value.
    if (!stored) return std::nullopt;
    const Value* value = store.node_properties().get(id, c.key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

// Drops the node's old filing before adding the new one, so a node sits under at most one key per
// constraint. Missing and null values are not filed, so nulls never collide.
void UniqueChecks::State::refresh_holders(const LpgStore& store, Constraint& c, uint64_t id) {
    if (auto old = c.held.find(id); old != c.held.end()) {
        std::erase(c.holders[old->second], id);
        c.held.erase(old);
    }
    auto value = final_value(store, id, c);
    if (!value || value->is_null()) return;
    std::string key = value_key(*value);
    c.holders[key].push_back(id);
    c.held.emplace(id, std::move(key));
}

Status UniqueChecks::State::check_node(const LpgStore& store, const Constraint& c,
                                       uint64_t id) const {
    auto value = final_value(store, id, c);
    if (!value || value->is_null()) return {};
    std::vector<uint64_t> candidates;
    // Committed candidates come from the values before the records, and holders adds the touched
    // nodes whose final value has the same key.
    c.committed_values().equal(*value, candidates);
    if (auto it = c.holders.find(value_key(*value)); it != c.holders.end()) {
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    for (uint64_t other : candidates) {
        if (other == id) continue;
        // Each candidate is re-read through final_value because committed entries can be stale.
        // Example: node 4 is committed with 'a', but the records set it to 'b'; it is still listed
        // under 'a', yet it does not conflict.
        auto held = final_value(store, other, c);
        if (held && same_value(*held, *value)) {
            return fail(duplicate(c.definition, false, id, other, *value));
        }
    }
    return {};
}

// The committed nodes the records leave untouched, among themselves: equal keys in the probe
// (which lists the label's committed values), and values of kinds no index holds by their text.
Status UniqueChecks::State::check_untouched(const LpgStore& store, const Constraint& c) const {
    const IndexDefinition& d = c.definition;
    auto label = store.find_label(d.label);
    const PropertyColumn* column = store.node_properties().column(c.key);
    // Without a stored label or property column, no committed node can hold a value, so nothing
    // can clash.
    if (!label || !column) return {};
    Status status;
    // Each group holds ids that share an encoded key and is compared pairwise with same_value.
    // Returning from the lambda ends only the current group; later groups skip their ids once
    // status has failed.
    c.probe.for_each_shared_key([&](const std::vector<uint64_t>& ids) {
        std::vector<std::pair<uint64_t, const Value*>> held;
        for (uint64_t id : ids) {
            if (!status || touched.contains(id)) continue;
            const Value* value = column->get(id);
            if (!value) continue;
            for (const auto& [other, other_value] : held) {
                if (!same_value(*other_value, *value)) continue;
                status = fail(duplicate(d, true, other, id, *value));
                return;
            }
            held.emplace_back(id, value);
        }
    });
    if (!status) return status;
    // A second pass for values that encode cannot key and the probe therefore does not hold: they
    // are grouped by value_key text and compared with same_value.
    std::map<std::string, std::vector<std::pair<uint64_t, Value>>> seen;
    column->for_each([&](uint64_t id, const Value& value) {
        if (!status || value.is_null() || PropertyIndex::encode(value)) return;
        const NodeSlot* slot = store.node_slot(NodeId{id});
        // The column holds the property for every node, so liveness and the label are filtered
        // here.
        if (!slot || !slot->life.alive() || !slot->labels.contains(*label)) return;
        if (touched.contains(id)) return;
        auto& holders = seen[value_key(value)];
        for (const auto& [other, held] : holders) {
            if (!same_value(held, value)) continue;
            status = fail(duplicate(d, true, other, id, value));
            return;
        }
        holders.emplace_back(id, value);
    });
    return status;
}

// Everything from the start: the constraints the records leave, the nodes they touch, and for
// each constraint they create, the committed nodes among themselves.
Status UniqueChecks::State::start(const LpgStore& store, std::span<const wal::WalRecord> records,
                                  std::vector<uint64_t>& changed) {
    *this = State{};
    epoch = store.current_epoch();
    // The indexes left after the records are applied to the committed catalog. Only unique node
    // indexes become constraints.
    for (IndexDefinition& d : definitions_after(store.property_indexes(), records)) {
        if (!d.unique || d.on_edges) continue;
        Constraint c;
        const CatalogIndex* index = store.property_indexes().find(d.name);
        // The committed index is reused only when its definition equals the one left. A dropped
        // index recreated under the same name with a different definition gets a probe instead.
        c.committed = index && index->definition == d ? index : nullptr;
        c.key = store.find_property_key(d.property).value_or(UINT32_MAX);
        watched_labels.push_back(d.label);
        watched_keys.push_back(d.property);
        c.definition = std::move(d);
        constraints.push_back(std::move(c));
    }
    // With no constraints, nothing is noted, changed stays empty and check has nothing left to do.
    if (constraints.empty()) return {};
    for (const auto& record : records) note(record, changed);
    for (Constraint& c : constraints) {
        if (c.committed) continue;
        auto label = store.find_label(c.definition.label);
        fill_index(c.probe, label ? store.node_properties().column(c.key) : nullptr,
                   [&](uint64_t id) {
                       const NodeSlot* slot = store.node_slot(NodeId{id});
                       return slot && slot->life.alive() && slot->labels.contains(*label);
                   });
        // The first clash among committed nodes ends the rebuild with that error.
        if (auto ok = check_untouched(store, c); !ok) return ok;
    }
    return {};
}

// State sits behind a pointer; a moved-from UniqueChecks has none, which check recreates before
// use.
UniqueChecks::UniqueChecks() : state_(std::make_unique<State>()) {}
UniqueChecks::~UniqueChecks() = default;
UniqueChecks::UniqueChecks(UniqueChecks&&) noexcept = default;
UniqueChecks& UniqueChecks::operator=(UniqueChecks&&) noexcept = default;

Status UniqueChecks::check(const LpgStore& store, std::span<const wal::WalRecord> records) {
    if (!state_) state_ = std::make_unique<State>();
    State& s = *state_;
    std::vector<uint64_t> changed;
    // The size test must come before subspan: when records shrank below checked, short-circuiting
    // keeps subspan from being given an offset past the end. A moved epoch means other commits
    // changed the committed values the holders were built against.
    const bool fresh = s.epoch != store.current_epoch() || records.size() < s.checked ||
                       changes_indexes(records.subspan(s.checked));
    if (fresh) {
        if (auto ok = s.start(store, records, changed); !ok) {
            // A failed start leaves a partly built State, so the epoch is cleared to force a
            // rebuild next time.
            s.epoch = kNoEpoch;
            return ok;
        }
    } else if (!s.constraints.empty()) {
        // Only records after checked are noted; touched keeps the notes of earlier calls.
        for (const auto& record : records.subspan(s.checked)) s.note(record, changed);
    }
    // A node noted by several records is refreshed and checked once.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Every holder is refreshed before any check. Otherwise, if two changed nodes took equal
    // values, the first one checked would not yet see the second one's filing.
    for (Constraint& c : s.constraints) {
        for (uint64_t id : changed) s.refresh_holders(store, c, id);
    }
    for (const Constraint& c : s.constraints) {
        for (uint64_t id : changed) {
            if (auto ok = s.check_node(store, c, id); !ok) {
                s.epoch = kNoEpoch;  // the caller rolls the records back
                return ok;
            }
        }
    }
    // Only after every check passes do these records count as checked.
    s.checked = records.size();
    return {};
}

Status check_unique_constraints(const LpgStore& store, std::span<const wal::WalRecord> records) {
    const auto& indexes = store.property_indexes().indexes();
    // With no unique index and no index created or dropped, the records leave no constraint, so
    // nothing is built.
    if (!changes_indexes(records) && std::none_of(indexes.begin(), indexes.end(), [](const auto& i) {
            return i->definition.unique;
        })) {
        return {};
    }
    // A temporary UniqueChecks, so this path keeps no state between calls.
    return UniqueChecks().check(store, records);
}

}  // namespace korvane
