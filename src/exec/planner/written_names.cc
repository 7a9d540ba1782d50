// Walks the updating operators of a plan and enters the names they write.
#include "exec/planner/written_names.h"

#include <variant>

namespace korvane::exec {

namespace {

using namespace plan;

void register_keys(const PropertyAssignments& properties, LpgStore& store) {
    for (const auto& [key, value] : properties) store.property_key_id(key.text);
}

void register_set_items(const std::vector<SetItemSpec>& items, LpgStore& store) {
    for (const auto& item : items) {
        if (item.kind == SetItemSpec::Kind::AddLabels) {
            for (const auto& label : item.labels) store.label_id(label);
        } else if (item.kind == SetItemSpec::Kind::Property && item.value) {
            store.property_key_id(item.property);
        }
    }
}

struct Registrar {
    LpgStore& store;

    void operator()(const CreateOp& create) const {
        for (const auto& node : create.nodes) {
            for (const auto& label : node.labels) store.label_id(label);
            register_keys(node.properties, store);
        }
        for (const auto& edge : create.edges) {
            store.edge_type_id(edge.type);
            register_keys(edge.properties, store);
        }
    }
    void operator()(const MergeOp& merge) const {
        for (const auto& node : merge.nodes) {
            for (const auto& label : node.labels) store.label_id(label);
            register_keys(node.properties, store);
        }
        for (const auto& edge : merge.edges) {
            store.edge_type_id(edge.type);
            register_keys(edge.properties, store);
        }
        register_set_items(merge.on_create, store);
        register_set_items(merge.on_match, store);
    }
    void operator()(const SetOp& set) const { register_set_items(set.items, store); }
    void operator()(const auto&) const {}
};

}  // namespace

void register_written_names(const LogicalOperator& root, LpgStore& store) {
    std::visit(Registrar{store}, root.payload);
    for (const auto& input : root.inputs) register_written_names(input, store);
}

}  // namespace korvane::exec
