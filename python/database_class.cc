// KorvaneDB: the Python entry point, one object per open database; and DbStats.
#include <cerrno>
#include <filesystem>

#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "algorithms_class.h"
#include "bindings.h"
#include "engine/database_path.h"

namespace korvane::python {
namespace {

// A str is itself a sequence, so it is refused first; otherwise "Person" would become six
// one-letter labels. An empty sequence is accepted and gives a node with no labels. Each item is
// checked before it is cast, so a non-str item raises TypeError naming the argument rather than a
// generic cast error.
std::vector<std::string> labels_from_py(nb::handle labels) {
    if (PyUnicode_Check(labels.ptr()) || !PySequence_Check(labels.ptr())) {
        throw nb::type_error("argument 'labels': expected a sequence of str, not a single str");
    }
    // Borrowing only adds a reference; iteration goes through the Python sequence protocol, so
    // lists, tuples and other sequences all work.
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

// None becomes nullopt, which the callers pass to the engine as a null pointer, meaning no
// properties at all. Any other non-dict raises TypeError.
std::optional<PropertyInput> properties_from_py(nb::handle properties) {
    if (properties.is_none()) return std::nullopt;
    if (!PyDict_Check(properties.ptr())) {
        throw nb::type_error("argument 'properties': expected a dict or None");
    }
    PropertyInput out;
    PyObject *key, *value;
    // PyDict_Next needs pos to start at 0 and advances it itself. Entries come out in dict
    // insertion order, so the engine receives them in the caller's order.
    Py_ssize_t pos = 0;
    while (PyDict_Next(properties.ptr(), &pos, &key, &value)) {
        // The first non-str key aborts the whole conversion, so nothing reaches the engine and the
        // partly built list is dropped.
        if (!PyUnicode_Check(key)) {
            throw nb::type_error("argument 'properties': every key must be a str");
        }
        out.emplace_back(nb::cast<std::string>(nb::handle(key)), from_py_or_raise(value));
    }
    return out;
}

// The lookup runs with the interpreter lock released. A missing id gives None in Python, and the
// found node is copied into a detached PyNode snapshot.
std::optional<PyNode> get_node(const PyKorvaneDB& self, uint64_t id) {
    auto node = without_gil([&] { return self.db->get_node(NodeId{id}); });
    // load_status() is checked after the lookup, so any error it reports is raised instead of the
    // lookup result being returned.
    unwrap(self.db->load_status());
    if (!node) return std::nullopt;
    return PyNode::from(*node);
}

std::optional<PyEdge> get_edge(const PyKorvaneDB& self, uint64_t id) {
    auto edge = without_gil([&] { return self.db->get_edge(EdgeId{id}); });
    unwrap(self.db->load_status());
    if (!edge) return std::nullopt;
    return PyEdge::from(*edge);
}

// A str or an os.PathLike (pathlib.Path) naming a directory; bytes paths are decoded as the
// file system does.
std::string path_from_py(nb::handle path) {
    // PyOS_FSPath accepts str, bytes or an os.PathLike and returns a new reference, or null with
    // an error set. That error is cleared so only the TypeError below reaches the caller; None
    // also fails here, which is how open() rejects it.
    nb::object text = nb::steal(PyOS_FSPath(path.ptr()));
    if (!text.is_valid()) {
        PyErr_Clear();
        throw nb::type_error("argument 'path': expected str, os.PathLike or None");
    }
    // A bytes path is decoded with the file-system encoding, so b"data/db" becomes "data/db".
    if (PyBytes_Check(text.ptr())) text = nb::steal(PyUnicode_DecodeFSDefaultAndSize(
        PyBytes_AS_STRING(text.ptr()), PyBytes_GET_SIZE(text.ptr())));
    // A failed decode leaves its Python error set, and python_error re-raises it unchanged.
    if (!text.is_valid()) throw nb::python_error();
    return nb::cast<std::string>(text);
}

// How a directory database is opened: the keyword arguments of KorvaneDB() and open().
struct StorageOptions {
    bool read_only = false;
    bool salvage = false;
    // nullopt leaves the engine's default in place; see the two assignments in open_database.
    std::optional<uint64_t> checkpoint_threshold;
    std::optional<uint64_t> memory_limit;
};

// A nullopt path opens an in-memory database and skips every path check. create is false only for
// KorvaneDB.open(), which must not create a missing directory.
PyKorvaneDB open_database(std::optional<std::string> path, const StorageOptions& options,
                          bool create = true) {
    auto config = path ? DatabaseConfig::on_disk(*path) : DatabaseConfig::in_memory();
    if (path) {
        // A refused path (empty, with a NUL) is a bad value, as for Python's own file functions.
        if (auto valid = check_database_path(*path); !valid) {
            // Only InvalidValue becomes ValueError; every other path error goes through
            // raise_error and its Korvane exception classes.
            if (valid.error().kind() == Error::Kind::InvalidValue) {
                throw nb::value_error(valid.error().display().c_str());
            }
            raise_error(valid.error());
        }
        // The error_code overload never throws; its result is used only to detect a missing
        // directory. Other failures, such as a permission error, are left for Database::open to
        // report.
        std::error_code ec;
        (void)std::filesystem::status(*path, ec);
        // not_a_directory covers a path through a regular file, such as "notes.txt/db", which is
        // treated as missing too.
        bool missing = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
        if (!create && missing) {
            // Passing the tuple (errno, message, filename) gives the exception errno == ENOENT and
            // filename set to the path, as Python's own file functions do.
            PyErr_SetObject(PyExc_FileNotFoundError,
                            nb::make_tuple(ENOENT, "No such database directory", *path).ptr());
            throw nb::python_error();
        }
    }
    config.create_if_missing = create;
    config.read_only = options.read_only;
    config.salvage = options.salvage;
    // The threshold is assigned only when given, so the engine default stays; memory_limit is
    // passed on as an optional either way.
    if (options.checkpoint_threshold) config.checkpoint_threshold = *options.checkpoint_threshold;
    config.memory_limit = options.memory_limit;
    // Opening can do disk I/O, so it runs without the interpreter lock, and unwrap raises on
    // failure. The null second member is the algorithm-result cache, created on first use by the
    // algorithms property.
    return PyKorvaneDB{unwrap(without_gil([&] { return Database::open(std::move(config)); })), nullptr};
}

constexpr const char* kInitDoc =
    "Open a database: in memory without a path, else in that directory (created when missing).\n\n"
    "read_only: take a shared lock and never write; several processes may read at once.\n"
    "salvage: when the log is corrupt, open what comes before the damage instead of raising,\n"
    "    log what was dropped, and set the damaged files aside as *.damaged.\n"
    "checkpoint_threshold: log bytes after which a checkpoint runs by itself (default 64 MiB;\n"
    "    it waits further while the log is smaller than the last snapshot).\n"
    "memory_limit: memory budget in bytes (default 75 % of the machine's memory); a query whose\n"
    "    intermediate results or changes need more fails with QueryError.";

// Exposes the four counts as read-only attributes; repr gives, for example, "DbStats(nodes=3,
// edges=2, labels=1, properties=4)".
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

// DbStats and the algorithms classes are registered first, so they already exist when stats() and
// the algorithms property, which return them, are defined.
void bind_database(nb::module_& m) {
    bind_stats(m);
    bind_algorithms(m);
    nb::class_<PyKorvaneDB>(m, "KorvaneDB", "Python wrapper for KorvaneDB.")
        .def("__init__",
             [](PyKorvaneDB* self, nb::handle path, bool read_only, bool salvage,
                std::optional<uint64_t> checkpoint_threshold,
                std::optional<uint64_t> memory_limit) {
                 std::optional<std::string> dir;
                 // A None path leaves dir empty, which opens an in-memory database.
                 if (!path.is_none()) dir = path_from_py(path);
                 // nanobind hands __init__ uninitialised storage, so the object is built in place.
                 // If open_database throws, nothing is constructed and the exception propagates.
                 new (self) PyKorvaneDB(open_database(
                     std::move(dir), {read_only, salvage, checkpoint_threshold, memory_limit}));
             },
             nb::arg("path").none() = nb::none(), nb::kw_only(), nb::arg("read_only") = false,
             nb::arg("salvage") = false, nb::arg("checkpoint_threshold").none() = nb::none(),
             nb::arg("memory_limit").none() = nb::none(),
             nb::sig("def __init__(self, path: str | os.PathLike[str] | None = None, *, "
                     "read_only: bool = False, salvage: bool = False, "
                     "checkpoint_threshold: int | None = None, "
                     "memory_limit: int | None = None) -> None"),
             kInitDoc)
        .def_static("open",
                    [](nb::handle path, bool read_only, bool salvage,
                       std::optional<uint64_t> checkpoint_threshold,
                       std::optional<uint64_t> memory_limit) {
                        // The path is required here and create is false, so a missing directory
                        // raises FileNotFoundError instead of being created.
                        return open_database(
                            path_from_py(path),
                            {read_only, salvage, checkpoint_threshold, memory_limit}, false);
                    },
                    nb::arg("path"), nb::kw_only(), nb::arg("read_only") = false,
                    nb::arg("salvage") = false,
                    nb::arg("checkpoint_threshold").none() = nb::none(),
                    nb::arg("memory_limit").none() = nb::none(),
                    nb::sig("def open(path: str | os.PathLike[str], *, read_only: bool = False, "
                            "salvage: bool = False, checkpoint_threshold: int | None = None, "
                            "memory_limit: int | None = None) -> KorvaneDB"),
                    "Open an existing database.\n\nRaises FileNotFoundError when the path does not exist.")
        .def("close", [](PyKorvaneDB& self) { unwrap(without_gil([&] { return self.db->close(); })); },
             "Close the database.")
        .def("checkpoint",
             [](PyKorvaneDB& self) { unwrap(without_gil([&] { return self.db->checkpoint(); })); },
             "Write the whole graph to a new snapshot and delete the log files it covers, so\n"
             "that opening reads the snapshot plus the log after it. Nothing to do in memory.")
        .def("__enter__", [](nb::handle self) { return nb::borrow(self); },
             nb::sig("def __enter__(self) -> KorvaneDB"))
        .def("__exit__",
             [](PyKorvaneDB& self, nb::handle, nb::handle, nb::handle) {
                 // The database is closed whether or not the with-block raised. A failed close
                 // raises its own error.
                 unwrap(without_gil([&] { return self.db->close(); }));
                 // Returning False never suppresses an exception raised inside the with-block.
                 return false;
             },
             nb::arg("_exc_type").none(), nb::arg("_exc_val").none(), nb::arg("_exc_tb").none())
        .def("__repr__", [](const PyKorvaneDB&) { return "KorvaneDB()"; })
        .def("create_node",
             [](PyKorvaneDB& self, nb::handle labels, nb::handle properties) {
                 // Both arguments are converted while the interpreter lock is still held, because
                 // they read Python objects. A bad label or property raises before anything is
                 // written.
                 auto names = labels_from_py(labels);
                 auto props = properties_from_py(properties);
                 NodeId id = unwrap(without_gil(
                     [&] { return self.db->create_node(names, props ? &*props : nullptr); }));
                 // The new node is read back so the caller gets a full snapshot. If that read
                 // finds nothing, the runtime_error is turned into korvane.Error by the translator
                 // in exceptions.cc.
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
                 // Only the properties need Python-side conversion; the ids and the type string
                 // are converted by nanobind before this body runs.
                 auto props = properties_from_py(properties);
                 EdgeId id = unwrap(without_gil([&] {
                     return self.db->create_edge(NodeId{source_id}, NodeId{target_id}, edge_type,
                                                 props ? &*props : nullptr);
                 }));
                 auto edge = get_edge(self, id.value);
                 // As for nodes, the edge is read back after creation, and a failed read raises
                 // korvane.Error.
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
             [](PyKorvaneDB& self, uint64_t id) {
                 // Returns what delete_node's result unwraps to, and an engine error is raised as
                 // a Korvane exception.
                 return unwrap(without_gil([&] { return self.db->delete_node(NodeId{id}); }));
             },
             nb::arg("id"), "Delete a node by ID.")
        .def("delete_edge",
             [](PyKorvaneDB& self, uint64_t id) {
                 return unwrap(without_gil([&] { return self.db->delete_edge(EdgeId{id}); }));
             },
             nb::arg("id"), "Delete an edge by ID.")
        .def("set_node_property",
             [](PyKorvaneDB& self, uint64_t node_id, const std::string& key, nb::handle value) {
                 // The value is converted before the lock is released, because from_py_or_raise
                 // reads the Python object. The value argument allows None, and the conversion
                 // decides what it becomes.
                 Value converted = from_py_or_raise(value);
                 unwrap(without_gil([&] {
                     return self.db->set_node_property(NodeId{node_id}, key, std::move(converted));
                 }));
             },
             nb::arg("node_id"), nb::arg("key"), nb::arg("value").none(), kSetNodePropertyDoc)
        .def("set_edge_property",
             [](PyKorvaneDB& self, uint64_t edge_id, const std::string& key, nb::handle value) {
                 Value converted = from_py_or_raise(value);
                 unwrap(without_gil([&] {
                     return self.db->set_edge_property(EdgeId{edge_id}, key, std::move(converted));
                 }));
             },
             nb::arg("edge_id"), nb::arg("key"), nb::arg("value").none(), kSetEdgePropertyDoc)
        .def("remove_node_property",
             [](PyKorvaneDB& self, uint64_t node_id, const std::string& key) {
                 // The bool says whether the key was present; only an engine error raises.
                 return unwrap(
                     without_gil([&] { return self.db->remove_node_property(NodeId{node_id}, key); }));
             },
             nb::arg("node_id"), nb::arg("key"), kRemoveNodePropertyDoc)
        .def("remove_edge_property",
             [](PyKorvaneDB& self, uint64_t edge_id, const std::string& key) {
                 return unwrap(
                     without_gil([&] { return self.db->remove_edge_property(EdgeId{edge_id}, key); }));
             },
             nb::arg("edge_id"), nb::arg("key"), kRemoveEdgePropertyDoc)
        .def_prop_ro("node_count", [](const PyKorvaneDB& self) {
            // As in get_node, load_status() is checked after the count is read, so any error it
            // reports is raised instead of the count being returned.
            auto count = without_gil([&] { return self.db->node_count(); });
            unwrap(self.db->load_status());
            return count;
        })
        .def_prop_ro("edge_count", [](const PyKorvaneDB& self) {
            auto count = without_gil([&] { return self.db->edge_count(); });
            unwrap(self.db->load_status());
            return count;
        })
        .def("stats",
             [](const PyKorvaneDB& self) {
                 // The stats are read with the interpreter lock released, then checked against
                 // load_status() like the counts.
                 auto stats = without_gil([&] { return self.db->stats(); });
                 unwrap(self.db->load_status());
                 return stats;
             },
             "Get database statistics.")
        .def_prop_ro("algorithms", [](PyKorvaneDB& self) {
                         // The result cache is created on first access and then shared. Each
                         // access returns a new PyAlgorithms, but all of them refer to this
                         // database and this one cache.
                         if (!self.algorithm_results) {
                             self.algorithm_results = std::make_shared<ResultDicts>();
                         }
                         return PyAlgorithms{self.db, self.algorithm_results};
                     },
                     "Get the algorithms interface.\n\n"
                     "Returns an Algorithms object providing access to all graph algorithms.\n\n"
                     "Example:\n"
                     "    pr = db.algorithms.pagerank()\n"
                     "    path = db.algorithms.dijkstra(1, 5)");
}

}  // namespace korvane::python
