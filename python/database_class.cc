// KorvaneDB: the Python entry point, one object per open database; and DbStats.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "algorithms_class.h"
#include "bindings.h"

namespace korvane::python {
namespace {

std::vector<std::string> labels_from_py(nb::handle labels) {
    if (PyUnicode_Check(labels.ptr()) || !PySequence_Check(labels.ptr())) {
        throw nb::type_error("argument 'labels': expected a sequence of str, not a single str");
    }
    nb::sequence sequence = nb::borrow<nb::sequence>(labels);
    std::vector<std::string> out;
    for (nb::handle item : sequence) {
        if (!PyUnicode_Check(item.ptr())) {
            throw nb::type_error("argument 'labels': every label must be a str");
        }
        out.push_back(nb::cast<std::string>(item));
    }
    return out;
}

std::optional<PropertyInput> properties_from_py(nb::handle properties) {
    if (properties.is_none()) return std::nullopt;
    if (!PyDict_Check(properties.ptr())) {
        throw nb::type_error("argument 'properties': expected a dict or None");
    }
    PropertyInput out;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(properties.ptr(), &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            throw nb::type_error("argument 'properties': every key must be a str");
        }
        out.emplace_back(nb::cast<std::string>(nb::handle(key)), from_py_or_raise(value));
    }
    return out;
}

std::optional<PyNode> get_node(const PyKorvaneDB& self, uint64_t id) {
    auto node = self.db->get_node(NodeId{id});
    if (!node) return std::nullopt;
    return PyNode::from(*node);
}

std::optional<PyEdge> get_edge(const PyKorvaneDB& self, uint64_t id) {
    auto edge = self.db->get_edge(EdgeId{id});
    if (!edge) return std::nullopt;
    return PyEdge::from(*edge);
}

PyKorvaneDB open_database(std::optional<std::string> path) {
    auto config = path ? DatabaseConfig::on_disk(*path) : DatabaseConfig::in_memory();
    auto opened = Database::open(std::move(config));
    // A refused path (empty, with a NUL) is a bad value, as for Python's own file functions.
    if (!opened && opened.error().kind() == Error::Kind::InvalidValue) {
        throw nb::value_error(opened.error().display().c_str());
    }
    return PyKorvaneDB{unwrap(std::move(opened))};
}

void bind_stats(nb::module_& m) {
    nb::class_<DbStats>(m, "DbStats")
        .def_ro("node_count", &DbStats::node_count)
        .def_ro("edge_count", &DbStats::edge_count)
        .def_ro("label_count", &DbStats::label_count)
        .def_ro("property_count", &DbStats::property_count)
        .def("__repr__", [](const DbStats& s) {
            return "DbStats(nodes=" + std::to_string(s.node_count) +
                   ", edges=" + std::to_string(s.edge_count) +
                   ", labels=" + std::to_string(s.label_count) +
                   ", properties=" + std::to_string(s.property_count) + ")";
        });
    hide_from_module(m, "DbStats");
}

constexpr const char* kSetNodePropertyDoc =
    "Set a property on a node.\n\n"
    "Example:\n"
    "    db.set_node_property(node_id, \"name\", \"Alice\")\n"
    "    db.set_node_property(node_id, \"age\", 30)";
constexpr const char* kSetEdgePropertyDoc =
    "Set a property on an edge.\n\n"
    "Example:\n"
    "    db.set_edge_property(edge_id, \"weight\", 1.5)\n"
    "    db.set_edge_property(edge_id, \"since\", \"2024-01-01\")";
constexpr const char* kRemoveNodePropertyDoc =
    "Remove a property from a node.\n\n"
    "Returns True if the property existed and was removed, False otherwise.\n\n"
    "Example:\n"
    "    removed = db.remove_node_property(node_id, \"age\")";
constexpr const char* kRemoveEdgePropertyDoc =
    "Remove a property from an edge.\n\n"
    "Returns True if the property existed and was removed, False otherwise.\n\n"
    "Example:\n"
    "    removed = db.remove_edge_property(edge_id, \"weight\")";

}  // namespace

void bind_database(nb::module_& m) {
    bind_stats(m);
    bind_algorithms(m);
    nb::class_<PyKorvaneDB>(m, "KorvaneDB", "Python wrapper for KorvaneDB.")
        .def("__init__",
             [](PyKorvaneDB* self, std::optional<std::string> path) {
                 new (self) PyKorvaneDB(open_database(std::move(path)));
             },
             nb::arg("path").none() = nb::none())
        .def_static("open", [](std::string path) { return open_database(std::move(path)); },
                    nb::arg("path"), "Open an existing database.")
        .def("close", [](PyKorvaneDB& self) { unwrap(self.db->close()); }, "Close the database.")
        .def("__enter__", [](nb::handle self) { return nb::borrow(self); },
             nb::sig("def __enter__(self) -> KorvaneDB"))
        .def("__exit__",
             [](PyKorvaneDB& self, nb::handle, nb::handle, nb::handle) {
                 unwrap(self.db->close());
                 return false;
             },
             nb::arg("_exc_type").none(), nb::arg("_exc_val").none(), nb::arg("_exc_tb").none())
        .def("__repr__", [](const PyKorvaneDB&) { return "KorvaneDB()"; })
        .def("create_node",
             [](PyKorvaneDB& self, nb::handle labels, nb::handle properties) {
                 auto names = labels_from_py(labels);
                 auto props = properties_from_py(properties);
                 NodeId id = unwrap(self.db->create_node(names, props ? &*props : nullptr));
                 auto node = get_node(self, id.value);
                 if (!node) throw std::runtime_error("Failed to create node");
                 return std::move(*node);
             },
             nb::arg("labels"), nb::arg("properties").none() = nb::none(),
             nb::sig("def create_node(self, labels: collections.abc.Sequence[str], "
                     "properties: dict[str, typing.Any] | None = None) -> Node"),
             "Create a node.")
        .def("create_edge",
             [](PyKorvaneDB& self, uint64_t source_id, uint64_t target_id,
                const std::string& edge_type, nb::handle properties) {
                 auto props = properties_from_py(properties);
                 EdgeId id = unwrap(self.db->create_edge(NodeId{source_id}, NodeId{target_id},
                                                         edge_type, props ? &*props : nullptr));
                 auto edge = get_edge(self, id.value);
                 if (!edge) throw std::runtime_error("Failed to create edge");
                 return std::move(*edge);
             },
             nb::arg("source_id"), nb::arg("target_id"), nb::arg("edge_type"),
             nb::arg("properties").none() = nb::none(),
             nb::sig("def create_edge(self, source_id: int, target_id: int, edge_type: str, "
                     "properties: dict[str, typing.Any] | None = None) -> Edge"),
             "Create an edge between two nodes.")
        .def("get_node", &get_node, nb::arg("id"), "Get a node by ID.")
        .def("get_edge", &get_edge, nb::arg("id"), "Get an edge by ID.")
        .def("delete_node",
             [](PyKorvaneDB& self, uint64_t id) { return unwrap(self.db->delete_node(NodeId{id})); },
             nb::arg("id"), "Delete a node by ID.")
        .def("delete_edge",
             [](PyKorvaneDB& self, uint64_t id) { return unwrap(self.db->delete_edge(EdgeId{id})); },
             nb::arg("id"), "Delete an edge by ID.")
        .def("set_node_property",
             [](PyKorvaneDB& self, uint64_t node_id, const std::string& key, nb::handle value) {
                 unwrap(self.db->set_node_property(NodeId{node_id}, key, from_py_or_raise(value)));
             },
             nb::arg("node_id"), nb::arg("key"), nb::arg("value").none(), kSetNodePropertyDoc)
        .def("set_edge_property",
             [](PyKorvaneDB& self, uint64_t edge_id, const std::string& key, nb::handle value) {
                 unwrap(self.db->set_edge_property(EdgeId{edge_id}, key, from_py_or_raise(value)));
             },
             nb::arg("edge_id"), nb::arg("key"), nb::arg("value").none(), kSetEdgePropertyDoc)
        .def("remove_node_property",
             [](PyKorvaneDB& self, uint64_t node_id, const std::string& key) {
                 return unwrap(self.db->remove_node_property(NodeId{node_id}, key));
             },
             nb::arg("node_id"), nb::arg("key"), kRemoveNodePropertyDoc)
        .def("remove_edge_property",
             [](PyKorvaneDB& self, uint64_t edge_id, const std::string& key) {
                 return unwrap(self.db->remove_edge_property(EdgeId{edge_id}, key));
             },
             nb::arg("edge_id"), nb::arg("key"), kRemoveEdgePropertyDoc)
        .def_prop_ro("node_count", [](const PyKorvaneDB& self) { return self.db->node_count(); })
        .def_prop_ro("edge_count", [](const PyKorvaneDB& self) { return self.db->edge_count(); })
        .def("stats", [](const PyKorvaneDB& self) { return self.db->stats(); },
             "Get database statistics.")
        .def_prop_ro("algorithms", [](const PyKorvaneDB& self) { return PyAlgorithms{self.db}; },
                     "Get the algorithms interface.\n\n"
                     "Returns an Algorithms object providing access to all graph algorithms.\n\n"
                     "Example:\n"
                     "    pr = db.algorithms.pagerank()\n"
                     "    path = db.algorithms.dijkstra(1, 5)");
}

}  // namespace korvane::python
