// WalRecord: one entry of the write-ahead log. Each alternative of the variant is a small struct;
// the alternative's index is the tag written to disk.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "common/ids.h"
#include "common/shared_text.h"
#include "common/value.h"

namespace korvane::wal {

struct CreateNode {
    NodeId id;
    std::vector<SharedText> labels;
    bool operator==(const CreateNode&) const = default;
};
struct DeleteNode {
    NodeId id;
    bool operator==(const DeleteNode&) const = default;
};
struct CreateEdge {
    EdgeId id;
    NodeId src;
    NodeId dst;
    SharedText edge_type;
    bool operator==(const CreateEdge&) const = default;
};
struct DeleteEdge {
    EdgeId id;
    bool operator==(const DeleteEdge&) const = default;
};
struct SetNodeProperty {
    NodeId id;
    PropertyKey key;
    Value value;
    bool operator==(const SetNodeProperty&) const = default;
};
struct SetEdgeProperty {
    EdgeId id;
    PropertyKey key;
    Value value;
    bool operator==(const SetEdgeProperty&) const = default;
};
// Closes a commit unit: the data records since the previous marker become durable.
struct TxCommit {
    TxId tx;
    bool operator==(const TxCommit&) const = default;
};
// Discards the data records since the previous marker.
struct TxAbort {
    TxId tx;
    bool operator==(const TxAbort&) const = default;
};
struct Checkpoint {
    TxId tx;
    bool operator==(const Checkpoint&) const = default;
};
struct RemoveNodeProperty {
    NodeId id;
    PropertyKey key;
    bool operator==(const RemoveNodeProperty&) const = default;
};
struct RemoveEdgeProperty {
    EdgeId id;
    PropertyKey key;
    bool operator==(const RemoveEdgeProperty&) const = default;
};
struct AddLabel {
    NodeId id;
    SharedText label;
    bool operator==(const AddLabel&) const = default;
};
struct RemoveLabel {
    NodeId id;
    SharedText label;
    bool operator==(const RemoveLabel&) const = default;
};
// Creates a property index (a unique constraint when `unique`) over one label's nodes or one
// edge type's edges, built from the graph as it stands at this point of the log.
struct CreateIndex {
    SharedText name;
    bool on_edges = false;
    SharedText label;  // the label, or the edge type
    PropertyKey property;
    bool unique = false;
    bool operator==(const CreateIndex&) const = default;
};
struct DropIndex {
    SharedText name;
    bool operator==(const DropIndex&) const = default;
};

// Records compare structurally; values compare as Value::operator== (NaN never equals itself).
// The order is the on-disk tag: never reorder, only append.
using WalRecord = std::variant<CreateNode, DeleteNode, CreateEdge, DeleteEdge, SetNodeProperty,
                               SetEdgeProperty, TxCommit, TxAbort, Checkpoint, RemoveNodeProperty,
                               RemoveEdgeProperty, AddLabel, RemoveLabel, CreateIndex, DropIndex>;

inline constexpr uint64_t kRecordTagCount = std::variant_size_v<WalRecord>;

enum class RecordTag : uint8_t {
    CreateNode, DeleteNode, CreateEdge, DeleteEdge, SetNodeProperty, SetEdgeProperty,
    TxCommit, TxAbort, Checkpoint, RemoveNodeProperty, RemoveEdgeProperty, AddLabel, RemoveLabel,
    CreateIndex, DropIndex
};

inline RecordTag tag_of(const WalRecord& record) { return RecordTag(record.index()); }

// The variant's name, as used in messages ("CreateNode", "TxCommit", ...).
std::string_view record_name(RecordTag tag);

// Data records change the graph; the others are markers.
inline bool is_data_record(const WalRecord& record) {
    auto tag = tag_of(record);
    return tag != RecordTag::TxCommit && tag != RecordTag::TxAbort &&
           tag != RecordTag::Checkpoint;
}

}  // namespace korvane::wal
