/*
 * Commits a BulkGraph through Database::commit_bulk with two callbacks sharing the captured ids.
 * plan checks existing endpoints, takes a consecutive run of node and edge ids and, when logged,
 * turns the graph into one record per entity and per cell; apply reads those ids to install the
 * same rows at the commit's epoch and returns the new nodes' label ids. Cells are walked with a
 * cursor, so they must be sorted by row. Edge endpoints are rows offset by the first new node id
 * when the import has nodes, else existing node ids.
 */
#include "engine/bulk_import.h"

namespace korvane {
namespace {

// The records of the import, for the log.
template <typename Id, typename SetRecord>
void append_cells(std::vector<wal::WalRecord>& records, const std::vector<BulkCell>& cells,
                  size_t& next, uint64_t row, Id id, const std::vector<PropertyKey>& keys) {
    // next is the caller's cursor and persists across rows: each call consumes this row's run of
    // cells and stops at the first cell of a later row.
    for (; next < cells.size() && cells[next].row == row; ++next) {
        records.push_back(SetRecord{id, keys[cells[next].key], cells[next].value});
    }
}

void build_records(const BulkGraph& graph, const BulkImportResult& ids,
                   std::vector<wal::WalRecord>& records) {
    const BulkNodes& nodes = graph.nodes;
    const BulkEdges& edges = graph.edges;
    // Names become keys, label lists and type texts once here, so every record reuses them instead
    // of building its own.
    std::vector<PropertyKey> keys(graph.keys.begin(), graph.keys.end());
    std::vector<std::vector<SharedText>> label_sets;
    for (const auto& set : nodes.label_sets) label_sets.emplace_back(set.begin(), set.end());
    std::vector<SharedText> types(edges.types.begin(), edges.types.end());
    // One record per node, per node cell, per edge and per edge cell.
    records.reserve(nodes.count + nodes.cells.size() + edges.count + edges.cells.size());
    size_t cell = 0;
    for (uint64_t row = 0; row < nodes.count; ++row) {
        NodeId id{ids.first_node_id + row};
        records.push_back(wal::CreateNode{id, label_sets[nodes.label_set[row]]});
        append_cells<NodeId, wal::SetNodeProperty>(records, nodes.cells, cell, row, id, keys);
    }
    // Example: with first_node_id 100, an edge from row 2 to row 5 links nodes 102 and 105;
    // without new nodes, base 0 keeps the ids as given.
    uint64_t base = graph.endpoints_are_new_nodes() ? ids.first_node_id : 0;
    // The cursor restarts for the edges' own cell list.
    cell = 0;
    for (uint64_t row = 0; row < edges.count; ++row) {
        EdgeId id{ids.first_edge_id + row};
        records.push_back(wal::CreateEdge{id, NodeId{base + edges.source[row]},
                                          NodeId{base + edges.target[row]},
                                          types[edges.type[row]]});
        append_cells<EdgeId, wal::SetEdgeProperty>(records, edges.cells, cell, row, id, keys);
    }
}

// Requires the exclusive lock: the ids taken here are consecutive because no other writer
// allocates meanwhile.
Result<BulkImportResult> take_ids(LpgStore& store, const BulkGraph& graph) {
    // Only existing-node endpoints need checking; rows refer to nodes this import creates. A
    // missing or deleted node fails before any id is taken.
    if (!graph.endpoints_are_new_nodes()) {
        for (const auto* ends : {&graph.edges.source, &graph.edges.target}) {
            for (uint64_t id : *ends) {
                const NodeSlot* slot = store.node_slot(NodeId{id});
                if (!slot || !slot->life.alive()) return fail(Error::node_not_found(NodeId{id}));
            }
        }
    }
    BulkImportResult ids{store.next_node_id(), graph.nodes.count, store.next_edge_id(),
                         graph.edges.count};
    // Passes the ids just past the run, e.g. first node id 50 and 10 nodes reserve up to 60, so
    // later allocations start after the import.
    store.reserve_ids(ids.first_node_id + ids.node_count, ids.first_edge_id + ids.edge_count);
    return ids;
}

// Installs the graph at `epoch`, its dictionary entries resolved once; returns the label ids.
std::vector<uint32_t> install(LpgStore& store, BulkGraph& graph, const BulkImportResult& ids,
                              uint64_t epoch) {
    std::vector<uint32_t> keys;
    // Dictionary ids are resolved once per distinct name, not per row or cell.
    for (const auto& key : graph.keys) keys.push_back(store.property_key_id(key));
    std::vector<std::vector<uint32_t>> label_sets;
    std::vector<uint32_t> used_labels;
    for (const auto& set : graph.nodes.label_sets) {
        auto& ids_of_set = label_sets.emplace_back();
        for (const auto& label : set) ids_of_set.push_back(store.label_id(label));
    }
    // Marks the label sets some row uses, so the returned ids skip unused sets; a label in several
    // used sets appears once per set.
    std::vector<bool> set_used(label_sets.size(), false);
    size_t cell = 0;
    BulkNodes& nodes = graph.nodes;
    for (uint64_t row = 0; row < nodes.count; ++row) {
        NodeId id{ids.first_node_id + row};
        set_used[nodes.label_set[row]] = true;
        store.insert_node(id, label_sets[nodes.label_set[row]], epoch);
        for (; cell < nodes.cells.size() && nodes.cells[cell].row == row; ++cell) {
            // The value is moved out of the cell; the log records were built from these cells in
            // plan, whose ids this step already relies on.
            store.set_node_property(id, keys[nodes.cells[cell].key],
                                    std::move(nodes.cells[cell].value), epoch);
        }
    }
    for (size_t s = 0; s < label_sets.size(); ++s) {
        if (!set_used[s]) continue;
        used_labels.insert(used_labels.end(), label_sets[s].begin(), label_sets[s].end());
    }
    std::vector<uint32_t> types;
    for (const auto& type : graph.edges.types) types.push_back(store.edge_type_id(type));
    BulkEdges& edges = graph.edges;
    uint64_t base = graph.endpoints_are_new_nodes() ? ids.first_node_id : 0;
    // Edges join random nodes: the slots go in id order first, then the adjacency lists are
    // filled in one counted pass rather than edge by edge.
    for (uint64_t row = 0; row < edges.count; ++row) {
        store.insert_edge_unlinked(EdgeId{ids.first_edge_id + row},
                                   NodeId{base + edges.source[row]},
                                   NodeId{base + edges.target[row]}, types[edges.type[row]], epoch);
    }
    // Links the half-open range of new edge ids [first, first + count) into adjacency lists in one
    // pass.
    store.link_edges(ids.first_edge_id, ids.first_edge_id + edges.count);
    cell = 0;
    // Edge properties are set after linking, with the cursor restarted for the edges' cells.
    for (uint64_t row = 0; row < edges.count; ++row) {
        EdgeId id{ids.first_edge_id + row};
        for (; cell < edges.cells.size() && edges.cells[cell].row == row; ++cell) {
            store.set_edge_property(id, keys[edges.cells[cell].key],
                                    std::move(edges.cells[cell].value), epoch);
        }
    }

    return used_labels;
}

}  // namespace

Result<BulkImportResult> bulk_import(Database& db, BulkGraph& graph) {
    BulkImportResult ids;
    // Nothing to import: all-zero ids are returned without starting a commit.
    if (graph.nodes.count == 0 && graph.edges.count == 0) return ids;
    // On failure the error is returned and nothing is installed; on success ids is stored for
    // apply and for the result.
    auto plan = [&](LpgStore& store, bool logged, std::vector<wal::WalRecord>& records) -> Status {
        auto taken = take_ids(store, graph);
        if (!taken) return std::unexpected(taken.error());
        ids = *taken;
        if (logged) build_records(graph, ids, records);
        return {};
    };
    auto apply = [&](LpgStore& store, uint64_t epoch) { return install(store, graph, ids, epoch); };
    if (auto committed = db.commit_bulk(plan, apply); !committed) {
        return std::unexpected(committed.error());
    }
    return ids;
}

}  // namespace korvane
