/*
 * Translates each change record into one store call at the applier's epoch, turning the record's
 * text names into dictionary ids on the way. apply dispatches on the record's variant type.
 * Records that create or add something register their names through key_id, label_id and type_id.
 * Records that remove something only look names up, so a removal never adds a dictionary entry.
 * Each of the three name kinds caches its last name and id, so the cache pays off only when one
 * applier is reused across a run of records.
 */
#include "engine/record_applier.h"

#include <type_traits>
#include <vector>

namespace korvane {

// Calls register_name only when nothing is cached yet or the text differs by content. For example,
// three SetNodeProperty records with key "age" register it once and reuse the id twice. Each name
// kind has its own cache, so a key and a label never evict each other.
template <typename Register>
uint32_t RecordApplier::resolve(Resolved& last, const SharedText& text, Register&& register_name) {
    if (!last.set || !(last.text == text)) {
        last.id = register_name(text.view());
        last.text = text;
        last.set = true;
    }
    return last.id;
}

uint32_t RecordApplier::key_id(const SharedText& key) {
    return resolve(key_, key, [&](std::string_view name) { return store_.property_key_id(name); });
}

uint32_t RecordApplier::label_id(const SharedText& label) {
    return resolve(label_, label, [&](std::string_view name) { return store_.label_id(name); });
}

uint32_t RecordApplier::type_id(const SharedText& type) {
    return resolve(type_, type, [&](std::string_view name) { return store_.edge_type_id(name); });
}

// A fresh applier per call caches nothing across calls, so every name is registered again.
void apply_record(LpgStore& store, const wal::WalRecord& record, uint64_t epoch) {
    RecordApplier(store, epoch).apply(record);
}

void RecordApplier::apply(const wal::WalRecord& record) {
    LpgStore& store = store_;
    const uint64_t epoch = epoch_;
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            // Record types that match no branch, such as markers, fall through the visit and
            // change nothing.
            if constexpr (std::is_same_v<R, wal::CreateNode>) {
                std::vector<uint32_t> labels;
                labels.reserve(r.labels.size());
                for (const auto& label : r.labels) labels.push_back(label_id(label));
                store.insert_node(r.id, labels, epoch);
            } else if constexpr (std::is_same_v<R, wal::CreateEdge>) {
                store.insert_edge(r.id, r.src, r.dst, type_id(r.edge_type), epoch);
            } else if constexpr (std::is_same_v<R, wal::DeleteNode>) {
                store.delete_node(r.id, epoch);
            } else if constexpr (std::is_same_v<R, wal::DeleteEdge>) {
                store.delete_edge(r.id, epoch);
            } else if constexpr (std::is_same_v<R, wal::SetNodeProperty>) {
                store.set_node_property(r.id, key_id(r.key.text()), r.value, epoch);
            } else if constexpr (std::is_same_v<R, wal::SetEdgeProperty>) {
                store.set_edge_property(r.id, key_id(r.key.text()), r.value, epoch);
            } else if constexpr (std::is_same_v<R, wal::RemoveNodeProperty>) {
                // A key absent from the dictionary leaves the record without effect, and no entry
                // is created for it; the same holds for labels below.
                if (auto key = store.find_property_key(r.key.name())) {
                    store.remove_node_property(r.id, *key, epoch);
                }
            } else if constexpr (std::is_same_v<R, wal::RemoveEdgeProperty>) {
                if (auto key = store.find_property_key(r.key.name())) {
                    store.remove_edge_property(r.id, *key, epoch);
                }
            } else if constexpr (std::is_same_v<R, wal::AddLabel>) {
                store.add_label(r.id, label_id(r.label), epoch);
            } else if constexpr (std::is_same_v<R, wal::RemoveLabel>) {
                if (auto label = store.find_label(r.label.view())) {
                    store.remove_label(r.id, *label, epoch);
                }
            } else if constexpr (std::is_same_v<R, wal::CreateIndex>) {
                store.create_index({std::string(r.name.view()), r.on_edges,
                                    std::string(r.label.view()), std::string(r.property.name()),
                                    r.unique},
                                   epoch);
            } else if constexpr (std::is_same_v<R, wal::DropIndex>) {
                // Unlike creation, dropping takes no epoch; the index is gone for every reader.
                store.drop_index(r.name.view());
            }
        },
        record);
}

}  // namespace korvane
