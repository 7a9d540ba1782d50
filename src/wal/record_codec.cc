// Payload encoding of one WalRecord.
#include "wal/record_codec.h"

#include <string>

#include "wal/byte_codec.h"

namespace korvane::wal {
namespace {

// CreateIndex flags.
constexpr uint64_t kOnEdgesFlag = 1;
// The flags are bits: 1 for edges, 2 for unique. A unique index on edges encodes as 3, and
// decode_create_index rejects any other bit.
constexpr uint64_t kUniqueFlag = 2;

// ---- encoding: one overload per record ---------------------------------------------------------

struct Encoder {
    // Every overload appends to the caller's writer after the tag that encode_record already
    // wrote. The field order here must match the decode function for the same record.
    ByteWriter& w;

    // The label count goes first, so the decoder knows how many texts follow the id.
    Status operator()(const CreateNode& r) {
        w.put_unsigned(r.id.value);
        w.put_unsigned(r.labels.size());
        for (const auto& label : r.labels) w.put_text(label.view());
        return {};
    }
    // DeleteNode, DeleteEdge and the three transaction markers share this one-number shape, and
    // decode_id_only reads all five back.
    Status operator()(const DeleteNode& r) { return id(r.id.value); }
    Status operator()(const CreateEdge& r) {
        w.put_unsigned(r.id.value);
        w.put_unsigned(r.src.value);
        w.put_unsigned(r.dst.value);
        w.put_text(r.edge_type.view());
        return {};
    }
    Status operator()(const DeleteEdge& r) { return id(r.id.value); }
    Status operator()(const SetNodeProperty& r) { return property(r.id.value, r.key, r.value); }
    Status operator()(const SetEdgeProperty& r) { return property(r.id.value, r.key, r.value); }
    Status operator()(const TxCommit& r) { return id(r.tx.value); }
    Status operator()(const TxAbort& r) { return id(r.tx.value); }
    Status operator()(const Checkpoint& r) { return id(r.tx.value); }
    Status operator()(const RemoveNodeProperty& r) { return name(r.id.value, r.key.name()); }
    Status operator()(const RemoveEdgeProperty& r) { return name(r.id.value, r.key.name()); }
    Status operator()(const AddLabel& r) { return name(r.id.value, r.label.view()); }
    Status operator()(const RemoveLabel& r) { return name(r.id.value, r.label.view()); }
    // The order is name, flags, label, property. CreateIndex's own fields are ordered differently
    // (on_edges second, unique last), so decode_create_index reorders them when it rebuilds the
    // record.
    Status operator()(const CreateIndex& r) {
        w.put_text(r.name.view());
        w.put_unsigned((r.on_edges ? kOnEdgesFlag : 0) | (r.unique ? kUniqueFlag : 0));
        w.put_text(r.label.view());
        w.put_text(r.property.name());
        return {};
    }
    Status operator()(const DropIndex& r) {
        w.put_text(r.name.view());
        return {};
    }

    Status id(uint64_t v) {
        w.put_unsigned(v);
        return {};
    }
    Status name(uint64_t v, std::string_view text) {
        w.put_unsigned(v);
        w.put_text(text);
        return {};
    }
    // Only put_value can fail here (a value nested too deeply). The id and key are already written
    // when it does, but encode_record's caller gets the error.
    Status property(uint64_t v, const PropertyKey& key, const Value& value) {
        name(v, key.name());
        return w.put_value(value);
    }
};

// ---- decoding: one function per record shape --------------------------------------------------

// Unwraps a Result inside a function returning Result<WalRecord>.
#define KORVANE_WAL_TRY(var, expr)          \
    auto var = (expr);                      \
    if (!var) return fail(var.error())

// The count comes from the payload itself. Capping the reservation at the bytes remaining keeps a
// damaged count from asking for a huge allocation. A count larger than the labels present fails at
// r.text() once the bytes run out.
Result<WalRecord> decode_create_node(ByteReader& r) {
    KORVANE_WAL_TRY(id, r.unsigned_int());
    KORVANE_WAL_TRY(count, r.unsigned_int());
    CreateNode rec{NodeId(*id), {}};
    rec.labels.reserve(std::min<uint64_t>(*count, r.remaining()));
    for (uint64_t i = 0; i < *count; ++i) {
        KORVANE_WAL_TRY(label, r.text());
        rec.labels.push_back(std::move(*label));
    }
    return rec;
}

Result<WalRecord> decode_create_edge(ByteReader& r) {
    KORVANE_WAL_TRY(id, r.unsigned_int());
    KORVANE_WAL_TRY(src, r.unsigned_int());
    KORVANE_WAL_TRY(dst, r.unsigned_int());
    KORVANE_WAL_TRY(type, r.text());
    return CreateEdge{EdgeId(*id), NodeId(*src), NodeId(*dst), std::move(*type)};
}

// Records made of one identifier: DeleteNode, DeleteEdge and the markers.
template <typename Record, typename Id>
Result<WalRecord> decode_id_only(ByteReader& r) {
    KORVANE_WAL_TRY(id, r.unsigned_int());
    return Record{Id(*id)};
}

// Used for SetNodeProperty and SetEdgeProperty: id, key text, then value, the order
// Encoder::property writes.
template <typename Record, typename Id>
Result<WalRecord> decode_set_property(ByteReader& r) {
    KORVANE_WAL_TRY(id, r.unsigned_int());
    KORVANE_WAL_TRY(key, r.text());
    KORVANE_WAL_TRY(value, r.value());
    return Record{Id(*id), PropertyKey(std::move(*key)), std::move(*value)};
}

// Name is PropertyKey for the property removals and SharedText for the label records. This mirrors
// Encoder::name: an unsigned id followed by one text.
template <typename Record, typename Id, typename Name>
Result<WalRecord> decode_id_and_name(ByteReader& r) {
    KORVANE_WAL_TRY(id, r.unsigned_int());
    KORVANE_WAL_TRY(text, r.text());
    return Record{Id(*id), Name(std::move(*text))};
}

// The flags are checked before the label and property are read, so unknown bits fail at once. For
// example, flags 4 gives "invalid index flags 4".
Result<WalRecord> decode_create_index(ByteReader& r) {
    KORVANE_WAL_TRY(name, r.text());
    KORVANE_WAL_TRY(flags, r.unsigned_int());
    if (*flags & ~(kOnEdgesFlag | kUniqueFlag)) {
        return fail(Error::serialization("invalid index flags " + std::to_string(*flags)));
    }
    KORVANE_WAL_TRY(label, r.text());
    KORVANE_WAL_TRY(property, r.text());
    return CreateIndex{std::move(*name), (*flags & kOnEdgesFlag) != 0, std::move(*label),
                       PropertyKey(std::move(*property)), (*flags & kUniqueFlag) != 0};
}

Result<WalRecord> decode_drop_index(ByteReader& r) {
    KORVANE_WAL_TRY(name, r.text());
    return DropIndex{std::move(*name)};
}

#undef KORVANE_WAL_TRY

}  // namespace

// The tag is the variant's index. decode_record reads it back as a RecordTag, so the enumerators
// must stay in the order of WalRecord's alternatives.
Status encode_record(const WalRecord& record, std::string& out) {
    ByteWriter w(out);
    w.put_unsigned(record.index());
    return std::visit(Encoder{w}, record);
}

// The tag is bounded by kRecordTagCount before the cast, so the switch only ever sees a defined
// enumerator.
Result<WalRecord> decode_record(std::string_view payload) {
    ByteReader r(payload);
    auto tag = r.unsigned_int();
    if (!tag) return fail(tag.error());
    if (*tag >= kRecordTagCount) {
        return fail(Error::serialization("invalid record tag " + std::to_string(*tag)));
    }
    switch (static_cast<RecordTag>(*tag)) {
        case RecordTag::CreateNode: return decode_create_node(r);
        case RecordTag::DeleteNode: return decode_id_only<DeleteNode, NodeId>(r);
        case RecordTag::CreateEdge: return decode_create_edge(r);
        case RecordTag::DeleteEdge: return decode_id_only<DeleteEdge, EdgeId>(r);
        case RecordTag::SetNodeProperty: return decode_set_property<SetNodeProperty, NodeId>(r);
        case RecordTag::SetEdgeProperty: return decode_set_property<SetEdgeProperty, EdgeId>(r);
        case RecordTag::TxCommit: return decode_id_only<TxCommit, TxId>(r);
        case RecordTag::TxAbort: return decode_id_only<TxAbort, TxId>(r);
        case RecordTag::Checkpoint: return decode_id_only<Checkpoint, TxId>(r);
        case RecordTag::RemoveNodeProperty:
            return decode_id_and_name<RemoveNodeProperty, NodeId, PropertyKey>(r);
        case RecordTag::RemoveEdgeProperty:
            return decode_id_and_name<RemoveEdgeProperty, EdgeId, PropertyKey>(r);
        case RecordTag::AddLabel: return decode_id_and_name<AddLabel, NodeId, SharedText>(r);
        case RecordTag::RemoveLabel:
            return decode_id_and_name<RemoveLabel, NodeId, SharedText>(r);
        case RecordTag::CreateIndex: return decode_create_index(r);
        case RecordTag::DropIndex: return decode_drop_index(r);
    }
    // Past the range check above, this is reached only if a RecordTag value has no case in the
    // switch.
    return fail(Error::serialization("invalid record tag " + std::to_string(*tag)));
}

}  // namespace korvane::wal
