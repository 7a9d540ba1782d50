// Identifiers shared by every layer: nodes, edges, transactions, epochs, entity references.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace korvane {

// A 64-bit identifier wrapped in its own type so that the kinds cannot be confused.
template <typename Tag>
struct Identifier {
    static constexpr uint64_t kInvalid = std::numeric_limits<uint64_t>::max();
    uint64_t value = kInvalid;

    constexpr Identifier() = default;
    constexpr explicit Identifier(uint64_t v) : value(v) {}
    constexpr bool is_valid() const { return value != kInvalid; }
    constexpr auto operator<=>(const Identifier&) const = default;
};

struct NodeIdTag {};
struct EdgeIdTag {};
struct TxIdTag {};
struct EpochIdTag {};
using NodeId = Identifier<NodeIdTag>;
using EdgeId = Identifier<EdgeIdTag>;
using TxId = Identifier<TxIdTag>;
using EpochId = Identifier<EpochIdTag>;

// Non-transactional writes are made under this transaction identifier.
inline constexpr TxId kAutoCommitTx{1};

// Debug texts: NodeId(5), NodeId(INVALID), EdgeId(5), EpochId(3).
std::string debug_text(NodeId id);
std::string debug_text(EdgeId id);
std::string debug_text(EpochId id);
// Display text used in messages: the plain decimal number.
inline std::string display_text(NodeId id) { return std::to_string(id.value); }
inline std::string display_text(EdgeId id) { return std::to_string(id.value); }

// A reference to one stored entity; variants in this order: node, edge.
struct EntityId {
    enum class Kind : uint8_t { Node, Edge };
    Kind kind = Kind::Node;
    uint64_t id = 0;

    static EntityId node(NodeId n) { return {Kind::Node, n.value}; }
    static EntityId edge(EdgeId e) { return {Kind::Edge, e.value}; }
    auto operator<=>(const EntityId&) const = default;
};

// Node(NodeId(5)) or Edge(EdgeId(5)).
std::string debug_text(EntityId id);

}  // namespace korvane

template <typename Tag>
struct std::hash<korvane::Identifier<Tag>> {
    size_t operator()(korvane::Identifier<Tag> id) const noexcept {
        return std::hash<uint64_t>{}(id.value);
    }
};

template <>
struct std::hash<korvane::EntityId> {
    size_t operator()(const korvane::EntityId& e) const noexcept {
        return std::hash<uint64_t>{}(e.id * 2 + static_cast<uint64_t>(e.kind));
    }
};
