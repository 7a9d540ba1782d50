// Reads of entities the writer has deleted. A deleted node or edge stays bound in the rows of
// the statement that deleted it: its identity, and an edge's type and ends, remain readable;
// its properties and labels do not, and reading them is an error rather than a silent null.
#pragma once

#include <cstdint>
#include <optional>

#include "common/error.h"
#include "exec/physical_expression.h"
#include "storage/graph_records.h"

namespace korvane {
class ReadView;
}

namespace korvane::exec {

// The error for reading the properties or labels of `id`, when the writer has deleted it.
std::optional<Error> deleted_entity_read(const ReadView& view, EntityKind kind, uint64_t id);

// The type and ends of an edge the writer has deleted; null when it was not deleted here.
const EdgeSlot* deleted_edge_ends(const ReadView& view, uint64_t id);

}  // namespace korvane::exec
