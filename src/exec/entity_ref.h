// How expressions carry nodes and edges: columns hold bare identifiers (unboxed, typed by the
// column), evaluated values hold Node and Edge references that say what they are.
#pragma once

#include <cstdint>
#include <optional>

#include "common/value.h"
#include "exec/physical_expression.h"

namespace korvane::exec {

struct EntityRef {
    EntityKind kind = EntityKind::None;
    uint64_t id = 0;
};

// The entity a value stands for: a Node or Edge reference, or a bare integer where the
// expression that gave it is statically of `static_kind` (a column of identifiers).
std::optional<EntityRef> entity_ref(const Value& value, EntityKind static_kind);

// The reference value of an identifier of kind `kind` (Node or Edge).
inline Value entity_value(EntityKind kind, uint64_t id) {
    return kind == EntityKind::Edge ? Value::edge(id) : Value::node(id);
}

}  // namespace korvane::exec
