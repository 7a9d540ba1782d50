// CompactGraph: a graph handed over from NetworkX in bulk (positions, neighbour lists and
// weight columns) and the algorithms the NetworkX backend runs on it. Nodes are positions
// 0..n-1; results come back as positions for the backend to map onto NetworkX's node keys.
#pragma once

#include <nanobind/nanobind.h>

namespace korvane::python {

// Registers the class `CompactGraph`.
void bind_compact_graph(nanobind::module_& m);

}  // namespace korvane::python
