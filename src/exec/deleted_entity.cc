/*
 * Consults the view's transaction overlay to tell whether a node or edge was deleted in this
 * transaction. deleted_entity_read turns a deleted entity into an execution error for reads of its
 * properties or labels. deleted_edge_ends returns the endpoints recorded for a deleted edge.
 * Without an overlay, neither reports anything.
 */
#include "exec/deleted_entity.h"

#include <string>

#include "storage/read_view.h"

namespace korvane::exec {

namespace {

bool node_deleted(const TxOverlay& overlay, uint64_t id) {
    // The flag lets the lookup be skipped when the overlay holds no node deletions.
    if (!overlay.has_node_deletions()) return false;
    const OverlayNode* entry = overlay.node(NodeId{id});
    return entry && entry->deleted;
}

const OverlayEdge* deleted_edge(const TxOverlay& overlay, uint64_t id) {
    if (!overlay.has_edge_deletions()) return nullptr;
    const OverlayEdge* entry = overlay.edge(EdgeId{id});
    return entry && entry->deleted ? entry : nullptr;
}

}  // namespace

std::optional<Error> deleted_entity_read(const ReadView& view, EntityKind kind, uint64_t id) {
    const TxOverlay* overlay = view.overlay();
    if (!overlay) return std::nullopt;
    const bool deleted = kind == EntityKind::Node   ? node_deleted(*overlay, id)
                         : kind == EntityKind::Edge ? deleted_edge(*overlay, id) != nullptr
                                                    : false;
    if (!deleted) return std::nullopt;
    const std::string what = kind == EntityKind::Node
                                 ? "Node " + std::to_string(id) + " has been deleted; its properties and labels"
                                 : "Edge " + std::to_string(id) + " has been deleted; its properties";
    return Error::query(QueryError{QueryErrorKind::Execution, what + " can no longer be read",
                                   {}, {}, {}});
}

const EdgeSlot* deleted_edge_ends(const ReadView& view, uint64_t id) {
    const TxOverlay* overlay = view.overlay();
    if (!overlay) return nullptr;
    const OverlayEdge* entry = deleted_edge(*overlay, id);
    // The pointer refers to the overlay entry's own endpoints.
    return entry ? &entry->ends : nullptr;
}

}  // namespace korvane::exec
