#include "exec/entity_ref.h"

namespace korvane::exec {

std::optional<EntityRef> entity_ref(const Value& value, EntityKind static_kind) {
    if (value.is_node()) return EntityRef{EntityKind::Node, value.entity_id_unchecked()};
    if (value.is_edge()) return EntityRef{EntityKind::Edge, value.entity_id_unchecked()};
    if (value.is_int() && static_kind != EntityKind::None) {
        return EntityRef{static_kind, static_cast<uint64_t>(value.int_unchecked())};
    }
    return std::nullopt;
}

Value entity_list_value(const Value& list, EntityKind kind) {
    if (!list.is_list() || kind == EntityKind::None) return list;
    ValueList items;
    items.reserve(list.list_unchecked().size());
    for (const Value& item : list.list_unchecked()) {
        items.push_back(item.is_int() ? entity_value(kind, static_cast<uint64_t>(item.int_unchecked()))
                                      : item);
    }
    return Value::list(std::move(items));
}

}  // namespace korvane::exec
