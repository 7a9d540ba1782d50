#include "engine/record_applier.h"

#include <type_traits>
#include <vector>

namespace korvane {

void apply_record(LpgStore& store, const wal::WalRecord& record, uint64_t epoch) {
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, wal::CreateNode>) {
                std::vector<uint32_t> labels;
                labels.reserve(r.labels.size());
                for (const auto& label : r.labels) labels.push_back(store.label_id(label.view()));
                store.insert_node(r.id, labels, epoch);
            } else if constexpr (std::is_same_v<R, wal::CreateEdge>) {
                store.insert_edge(r.id, r.src, r.dst, store.edge_type_id(r.edge_type.view()), epoch);
            } else if constexpr (std::is_same_v<R, wal::DeleteNode>) {
                store.delete_node(r.id, epoch);
            } else if constexpr (std::is_same_v<R, wal::DeleteEdge>) {
                store.delete_edge(r.id, epoch);
            } else if constexpr (std::is_same_v<R, wal::SetNodeProperty>) {
                store.set_node_property(r.id, store.property_key_id(r.key.name()), r.value, epoch);
            } else if constexpr (std::is_same_v<R, wal::SetEdgeProperty>) {
                store.set_edge_property(r.id, store.property_key_id(r.key.name()), r.value, epoch);
            } else if constexpr (std::is_same_v<R, wal::RemoveNodeProperty>) {
                if (auto key = store.find_property_key(r.key.name())) {
                    store.remove_node_property(r.id, *key, epoch);
                }
            } else if constexpr (std::is_same_v<R, wal::RemoveEdgeProperty>) {
                if (auto key = store.find_property_key(r.key.name())) {
                    store.remove_edge_property(r.id, *key, epoch);
                }
            } else if constexpr (std::is_same_v<R, wal::AddLabel>) {
                store.add_label(r.id, store.label_id(r.label.view()), epoch);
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
                store.drop_index(r.name.view());
            }
        },
        record);
}

}  // namespace korvane
