// Bulk import: many nodes and edges, already converted and checked by the caller, committed
// as one unit (logged, forced to disk, all or nothing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/value.h"
#include "engine/database.h"

namespace korvane {

// One property value of one row; rows without a value for a key have no cell for it.
struct BulkCell {
    uint64_t row;
    uint32_t key;  // index into BulkGraph::keys
    Value value;
};

struct BulkNodes {
    uint64_t count = 0;
    std::vector<std::vector<std::string>> label_sets;  // the distinct label lists
    std::vector<uint32_t> label_set;                   // per row, an index into label_sets
    std::vector<BulkCell> cells;                       // in row order
};

struct BulkEdges {
    uint64_t count = 0;
    // Endpoints are rows of the import's nodes when it has nodes, else ids of existing nodes.
    std::vector<uint64_t> source;
    std::vector<uint64_t> target;
    std::vector<std::string> types;
    std::vector<uint32_t> type;  // per row, an index into types
    std::vector<BulkCell> cells;
};

struct BulkGraph {
    std::vector<std::string> keys;  // property names, shared by nodes and edges
    BulkNodes nodes;
    BulkEdges edges;
    bool endpoints_are_new_nodes() const { return nodes.count > 0; }
};

// New nodes get consecutive ids from first_node_id in row order; edges likewise.
struct BulkImportResult {
    uint64_t first_node_id = 0;
    uint64_t node_count = 0;
    uint64_t first_edge_id = 0;
    uint64_t edge_count = 0;
};

// Commits the whole graph as one unit; its property values are moved into the store. An edge
// to a node that does not exist (when the import has no nodes of its own) fails with
// "Node not found: {id}" and nothing changes.
Result<BulkImportResult> bulk_import(Database& db, BulkGraph& graph);

}  // namespace korvane
