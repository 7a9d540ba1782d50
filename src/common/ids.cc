/*
 * Builds the debug texts for identifiers: the kind's name with the number in parentheses, or
 * INVALID for a NodeId or EdgeId holding the invalid sentinel.
 */
#include "common/ids.h"

namespace korvane {

namespace {
template <typename Tag>
std::string identifier_text(const char* name, Identifier<Tag> id) {
    std::string out(name);
    out += '(';
    out += id.is_valid() ? std::to_string(id.value) : std::string("INVALID");
    out += ')';
    return out;
}
}  // namespace

std::string debug_text(NodeId id) { return identifier_text("NodeId", id); }
std::string debug_text(EdgeId id) { return identifier_text("EdgeId", id); }
// Unlike node and edge ids, an epoch id prints its raw number even when it holds the sentinel.
std::string debug_text(EpochId id) { return "EpochId(" + std::to_string(id.value) + ")"; }

std::string debug_text(EntityId id) {
    // The entity's raw id is rewrapped in the matching identifier type, so its text nests, as in
    // Node(NodeId(5)).
    if (id.kind == EntityId::Kind::Node) return "Node(" + debug_text(NodeId{id.id}) + ")";
    return "Edge(" + debug_text(EdgeId{id.id}) + ")";
}

}  // namespace korvane
