// Node and Edge: detached snapshots of one graph entity.
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace korvane::python {
namespace {

using Properties = std::vector<std::pair<std::string, Value>>;

// Property keys are copied out as plain strings and values are copied, so the snapshot stays
// usable after the engine's data changes or the database closes.
Properties copy_properties(const PropertyList& properties) {
    Properties out;
    out.reserve(properties.size());
    for (const auto& [key, value] : properties) out.emplace_back(key.name(), value);
    return out;
}

// Linear scan in stored order that returns the first match, or nullptr when the key is absent;
// property lists are scanned in full for each lookup.
const Value* find(const Properties& properties, std::string_view key) {
    for (const auto& [k, v] : properties) {
        if (k == key) return &v;
    }
    return nullptr;
}

nb::dict properties_dict(const Properties& properties) {
    nb::dict dict;
    // The dict keeps the stored order; if a key repeated, its later value would overwrite the
    // earlier one.
    for (const auto& [key, value] : properties) dict[nb::str(key.c_str())] = to_py(value);
    return dict;
}

nb::object get_or_none(const Properties& properties, const std::string& key) {
    const Value* v = find(properties, key);
    return v ? to_py(*v) : nb::none();
}

nb::object get_or_raise(const Properties& properties, const std::string& key) {
    const Value* v = find(properties, key);
    // __getitem__ raises KeyError for a missing key, while get() returns None for the same key.
    if (!v) throw nb::key_error(("Property '" + key + "' not found").c_str());
    return to_py(*v);
}

// Quotes each item without escaping, so {"Person", "Admin"} becomes ["Person", "Admin"].
std::string quoted_list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += ", ";
        text += "\"" + items[i] + "\"";
    }
    return text + "]";
}

// Property access shared by both classes.
template <typename Class, typename T>
void def_property_access(Class& cls) {
    cls.def("get", [](const T& self, const std::string& key) { return get_or_none(self.properties, key); },
            nb::arg("key"), "Get a property value.")
        .def("properties", [](const T& self) { return properties_dict(self.properties); },
             "Get all properties as a dictionary.\n\n"
             "Panics on memory exhaustion during Python dict allocation.")
        .def("__getitem__",
             [](const T& self, const std::string& key) { return get_or_raise(self.properties, key); },
             nb::arg("key"))
        .def("__contains__",
             [](const T& self, const std::string& key) {
                 return find(self.properties, key) != nullptr;
             },
             nb::arg("key"));
}

}  // namespace

PyNode PyNode::from(const Node& node) {
    // The labels are filled in below from the engine's label views, so each one is copied into an
    // owned string.
    PyNode out{node.id.value, {}, copy_properties(node.properties)};
    out.labels.reserve(node.labels.size());
    for (const auto& label : node.labels) out.labels.emplace_back(label.view());
    return out;
}

PyEdge PyEdge::from(const Edge& edge) {
    return PyEdge{edge.id.value, edge.edge_type.str(), edge.src.value, edge.dst.value,
                  copy_properties(edge.properties)};
}

void bind_entities(nb::module_& m) {
    auto node = nb::class_<PyNode>(m, "Node", "Python-wrapped Node.");
    node.def_prop_ro("id", [](const PyNode& self) { return self.id; }, "Get the node ID.")
        .def_prop_ro("labels", [](const PyNode& self) { return self.labels; },
                     "Get the node labels.")
        .def("has_label",
             [](const PyNode& self, const std::string& label) {
                 return std::find(self.labels.begin(), self.labels.end(), label) !=
                        self.labels.end();
             },
             nb::arg("label"), "Check if node has a label.")
        .def("__str__",
             [](const PyNode& self) {
                 std::string labels;
                 for (size_t i = 0; i < self.labels.size(); ++i) {
                     labels += (i ? ":" : "") + self.labels[i];
                 }
                 // For labels Person and Admin and id 7 this gives "(:Person:Admin {id: 7})"; a
                 // node without labels gives "(: {id: 7})".
                 return "(:" + labels + " {id: " + std::to_string(self.id) + "})";
             })
        .def("__repr__", [](const PyNode& self) {
            return "Node(id=" + std::to_string(self.id) + ", labels=" + quoted_list(self.labels) +
                   ", properties={...})";
        });
    // Node and Edge get the same get, properties, __getitem__ and __contains__ methods.
    def_property_access<decltype(node), PyNode>(node);

    auto edge = nb::class_<PyEdge>(m, "Edge", "Python-wrapped Edge.");
    edge.def_prop_ro("id", [](const PyEdge& self) { return self.id; }, "Get the edge ID.")
        .def_prop_ro("edge_type", [](const PyEdge& self) { return self.edge_type; },
                     "Get the edge type.")
        .def_prop_ro("source_id", [](const PyEdge& self) { return self.source_id; },
                     "Get the source node ID.")
        .def_prop_ro("target_id", [](const PyEdge& self) { return self.target_id; },
                     "Get the target node ID.")
        .def("__str__",
             [](const PyEdge& self) {
                 // Only the type and id are shown, for example "()-[:KNOWS]->() (id=3)"; the
                 // endpoints appear only in repr.
                 return "()-[:" + self.edge_type + "]->() (id=" + std::to_string(self.id) + ")";
             })
        .def("__repr__", [](const PyEdge& self) {
            return "Edge(id=" + std::to_string(self.id) + ", type='" + self.edge_type +
                   "', source=" + std::to_string(self.source_id) +
                   ", target=" + std::to_string(self.target_id) + ")";
        });
    def_property_access<decltype(edge), PyEdge>(edge);
}

}  // namespace korvane::python
