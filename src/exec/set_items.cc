/*
 * Applies SET and REMOVE items to the rows of a chunk through the write set. apply_set_items runs
 * the items in order. For each item, apply_item first evaluates the value expression over the
 * whole chunk, then resolves each row's entity with target_of. It then dispatches to set_property,
 * apply_map or apply_labels. Map sources become (key id, value) lists through source_properties.
 * Every written value passes check_property_value first, and errors are tagged with a source span
 * before they leave.
 */
#include "exec/set_items.h"

#include "engine/write_set.h"
#include "exec/entity_ref.h"
#include "exec/error_position.h"
#include "exec/expression_evaluator.h"
#include "storage/read_view.h"

namespace korvane::exec {

namespace {

// Rejects maps, paths, entities and nested lists before any write, so a refused value leaves the
// entity untouched.
Status set_property(const ExecContext& context, EntityKind entity, uint64_t id, uint32_t key,
                    Value value) {
    if (auto ok = check_property_value(value); !ok) return ok;
    if (entity == EntityKind::Node) {
        return context.writes.set_node_property(context.view, NodeId{id}, key, std::move(value));
    }
    return context.writes.set_edge_property(context.view, EdgeId{id}, key, std::move(value));
}

// Snapshot of an entity's current properties as key ids. It is read from the view before any
// writes of the item loop.
KeyedProperties properties_of(const ReadView& view, EntityKind entity, uint64_t id) {
    KeyedProperties out;
    auto add = [&](uint32_t key, const Value& value) { out.emplace_back(key, value); };
    if (entity == EntityKind::Node) {
        view.for_each_node_property(NodeId{id}, add);
    } else {
        view.for_each_edge_property(EdgeId{id}, add);
    }
    return out;
}

// The (key id, value) pairs a map or an entity gives to `=` and `+=`.
Result<KeyedProperties> source_properties(const ExecContext& context, const SetItem& item,
                                          const Cell& source) {
    // A null source gives no pairs. With `=` that clears every existing property; with `+=` it
    // changes nothing.
    if (!source) return KeyedProperties{};
    // An entity on the right-hand side donates its own properties, so `a = b` copies b's
    // properties.
    if (const auto ref = entity_ref(*source, item.value.entity)) {
        return properties_of(context.view, ref->kind, ref->id);
    }
    if (!source || !source->is_map()) {
        const std::string found = source ? source->debug_text() : "no value";
        return fail(Error::type_mismatch("Map", found));
    }
    KeyedProperties out;
    // Map keys are names here and are turned into key ids through the store, so they match the
    // keys of properties_of.
    for (const auto& [key, value] : source->map_unchecked()) {
        out.emplace_back(context.store.property_key_id(key.name()), value);
    }
    return out;
}

Status apply_map(const ExecContext& context, const SetItem& item, EntityRef target,
                 const Cell& source) {
    auto wanted = source_properties(context, item, source);
    if (!wanted) return std::unexpected(wanted.error());
    // For `=`, an existing key survives only if the map gives it a non-null value. Otherwise it is
    // written as null first. For example, with existing {a, b, c} and map {a: 1, b: null}, b and c
    // are nulled, then a = 1 and b = null are written.
    if (item.kind == SetItem::Kind::ReplaceProperties) {
        for (const auto& [key, value] : properties_of(context.view, target.kind, target.id)) {
            bool kept = false;
            for (const auto& w : *wanted) kept = kept || (w.first == key && !w.second.is_null());
            if (kept) continue;
            if (auto ok = set_property(context, target.kind, target.id, key, Value()); !ok) {
                return ok;
            }
        }
    }
    // Every wanted pair is written, including nulls, after the removals above.
    for (auto& [key, value] : *wanted) {
        auto ok = set_property(context, target.kind, target.id, key, std::move(value));
        if (!ok) return ok;
    }
    return {};
}

// Labels exist only on nodes, so an edge target is a type error. Labels are applied one at a time,
// and the first failure stops the rest.
Status apply_labels(const ExecContext& context, const SetItem& item, EntityRef target) {
    if (target.kind != EntityKind::Node) {
        return fail(Error::type_mismatch("a node", "Edge"));
    }
    for (uint32_t label : item.labels) {
        auto ok = item.kind == SetItem::Kind::AddLabels
                      ? context.writes.add_label(context.view, NodeId{target.id}, label)
                      : context.writes.remove_label(context.view, NodeId{target.id}, label);
        if (!ok) return ok;
    }
    return {};
}

bool changes_labels(const SetItem& item) {
    return item.kind == SetItem::Kind::AddLabels || item.kind == SetItem::Kind::RemoveLabels;
}

// The entity row `row` of `entities` holds for `item`: nothing for null; a type error for a
// value that is no entity (a column of unknown type is checked here, row by row).
Result<std::optional<EntityRef>> target_of(const SetItem& item, const ValueVector& entities,
                                           size_t row) {
    // A typed column stores raw ids, and a null row has no id, so it is skipped.
    if (item.entity != EntityKind::None) {
        auto id = entities.get_id(row);
        if (!id) return std::nullopt;
        return EntityRef{item.entity, *id};
    }
    // An untyped column is boxed, and each row's value must turn out to be a node or an edge.
    const Value value = entities.is_null(row) ? Value() : entities.get_value(row).value_or(Value());
    if (value.is_null()) return std::nullopt;
    if (auto ref = entity_ref(value, EntityKind::None)) return ref;
    // The expected kind in the message depends on the item: label changes accept only nodes.
    return fail(Error::type_mismatch(changes_labels(item) ? "a node" : "a node or an edge",
                                     std::string(kind_name(value.kind()))));
}

// Values are evaluated once for the whole chunk, indexed by live-row position i. chunk.row(i) maps
// that position to the physical row of the entity column. Label items evaluate nothing, since they
// never read values.
Status apply_item(const ExecContext& context, ExpressionEvaluator& evaluator, const SetItem& item,
                  const DataChunk& chunk) {
    std::vector<Cell> values;
    if (!changes_labels(item)) {
        if (auto ok = evaluator.evaluate(item.value, chunk, values); !ok) return ok;
    }
    const ValueVector& entities = chunk.column(item.column);
    for (size_t i = 0; i < chunk.row_count(); ++i) {
        auto target = target_of(item, entities, chunk.row(i));
        // A bad target is reported at the changed variable's span.
        if (!target) return fail(positioned(std::move(target.error()), item.span));
        if (!*target) continue;  // a null entity changes nothing
        const EntityRef entity = **target;
        Status done;
        switch (item.kind) {
            case SetItem::Kind::Property:
                done = set_property(context, entity.kind, entity.id, item.key,
                                    values[i] ? *values[i] : Value());
                break;
            case SetItem::Kind::ReplaceProperties:
            case SetItem::Kind::MergeProperties:
                done = apply_map(context, item, entity, values[i]);
                break;
            // Covers AddLabels and RemoveLabels; apply_labels picks between them by item.kind.
            default: done = apply_labels(context, item, entity); break;
        }
        // A label change fails on its entity, any other change on its value.
        const SourceSpan& at = changes_labels(item) ? item.span : item.value.span;
        if (!done) return fail(positioned(std::move(done.error()), at));
    }
    return {};
}

}  // namespace

// Null passes, as do scalars and flat lists of scalars. A list holding a list, map, path or entity
// is refused as a whole.
Status check_property_value(const Value& value) {
    auto invalid = [&] {
        return fail(Error::type_mismatch("a property value (a scalar or a list of scalars)",
                                         value.debug_text()));
    };
    if (value.is_map() || value.is_path() || value.is_entity()) return invalid();
    if (value.is_list()) {
        for (const Value& item : value.list_unchecked()) {
            if (item.is_list() || item.is_map() || item.is_path() || item.is_entity()) return invalid();
        }
    }
    return {};
}

// Items run strictly in order over the whole chunk. Each item's column index is checked before the
// item runs, and the first failing item ends the call with its error.
Status apply_set_items(const ExecContext& context, ExpressionEvaluator& evaluator,
                       const std::vector<SetItem>& items, const DataChunk& chunk) {
    for (const SetItem& item : items) {
        if (item.column >= chunk.column_count()) {
            return fail(column_not_found("entity column " + std::to_string(item.column)));
        }
        if (auto ok = apply_item(context, evaluator, item, chunk); !ok) return ok;
    }
    return {};
}

}  // namespace korvane::exec
