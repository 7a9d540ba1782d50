// Whether breadth-first counting may stand in for walk enumeration from one start node.
// A walk that takes an edge twice closes a cycle before taking it again, and that cycle is
// made of edges leaving nodes within `upper - 2` steps of the start. When those edges form no
// directed cycle, no walk within the bounds can repeat an edge, so every walk counted level
// by level (node, length) also keeps its edges distinct.
#pragma once

#include "exec/var_expand_operator.h"

namespace korvane::exec {

// True when no walk of `shape` (a directed one) from `start` can take an edge twice.
// Undirected walks can always go back over the edge they came by: false for them.
bool walks_cannot_repeat_edges(const ReadView& view, const WalkShape& shape, NodeId start);

}  // namespace korvane::exec
