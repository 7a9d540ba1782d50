/*
 * Turns an evaluated value into an entity kind and id. Node and Edge references carry their own
 * kind; a bare integer takes the expression's static kind, and anything else gives nullopt.
 */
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

}  // namespace korvane::exec
