// Graph exchange with the NetworkX library: exporting the committed graph into a new NetworkX
// graph, and importing a NetworkX graph into a new in-memory database.
//
// NetworkX attributes: a node carries "labels" (a list of label texts) and one attribute per
// property; an edge carries "type" (its edge type) and one attribute per property.
#pragma once

#include <memory>

#include "bindings.h"

namespace korvane::python {

// A new networkx.DiGraph (directed) or networkx.Graph holding every node and edge of the newest
// committed state. Raises whatever Python raises (a failed import, a failing call).
nb::object export_to_networkx(const Database& db, bool directed);

struct ImportedGraph {
    std::shared_ptr<Database> db;
    bool directed = true;
};

// Fills a new in-memory database from `graph` (anything offering is_directed(), nodes(data=True)
// and edges(data=True)). Nodes are numbered in the order the graph yields them; bad labels,
// types, property keys and values are defaulted or skipped, edges to unknown nodes skipped.
ImportedGraph import_from_networkx(nb::handle graph);

}  // namespace korvane::python
