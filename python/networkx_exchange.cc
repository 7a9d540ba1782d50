// Export to and import from NetworkX graphs. Both directions work in bulk: the export gathers
// every node and edge with its attribute dict under one read and hands NetworkX two whole
// lists; the import converts in one pass and commits large batches of change records.
#include "networkx_exchange.h"

#include <shared_mutex>

#include <boost/unordered/unordered_flat_map.hpp>

#include "wal/wal_record.h"

namespace korvane::python {
namespace {

// Owns the new reference a C API call returned; raises the pending Python error on null.
nb::object checked(PyObject* object) {
    if (!object) throw nb::python_error();
    return nb::steal(object);
}

nb::object python_text(std::string_view text) {
    return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                        "replace"));
}

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
    if (PyDict_SetItem(dict, key, value) != 0) throw nb::python_error();
}

// One Python str per dictionary id (label, edge type or property key), made on first use.
class TextCache {
public:
    template <typename TextOf>
    PyObject* get(uint32_t id, TextOf&& text_of) {
        if (id >= texts_.size()) texts_.resize(id + 1);
        if (!texts_[id].is_valid()) {
            auto text = text_of(id);
            texts_[id] = python_text(text.view());
        }
        return texts_[id].ptr();
    }

private:
    std::vector<nb::object> texts_;
};

// Builds the node list [(id, attrs)] and the edge list [(source, target, attrs)].
class ExportLists {
public:
    explicit ExportLists(const ReadView& view)
        : view_(view), store_(view.store()), ints_(store_.node_slot_count()) {}

    void collect() {
        view_.for_each_node([&](NodeId id) {
            nb::object item = checked(PyTuple_Pack(2, node_int(id), node_attributes(id).ptr()));
            if (PyList_Append(nodes.ptr(), item.ptr()) != 0) throw nb::python_error();
        });
        view_.for_each_node([&](NodeId id) {
            view_.for_each_edge(id, Direction::Outgoing, [&](EdgeId edge, NodeId target) {
                nb::object attrs = edge_attributes(edge);
                nb::object item =
                    checked(PyTuple_Pack(3, node_int(id), node_int(target), attrs.ptr()));
                if (PyList_Append(edges.ptr(), item.ptr()) != 0) throw nb::python_error();
            });
        });
    }

    nb::list nodes;
    nb::list edges;

private:
    // Edges share their endpoints' int objects.
    PyObject* node_int(NodeId id) {
        if (id.value >= ints_.size()) ints_.resize(id.value + 1);
        nb::object& slot = ints_[id.value];
        if (!slot.is_valid()) slot = checked(PyLong_FromUnsignedLongLong(id.value));
        return slot.ptr();
    }

    nb::object node_attributes(NodeId id) {
        nb::object attrs = checked(PyDict_New());
        label_ids_.clear();
        view_.node_labels(id, label_ids_);
        nb::object labels = checked(PyList_New(static_cast<Py_ssize_t>(label_ids_.size())));
        for (size_t i = 0; i < label_ids_.size(); ++i) {
            PyObject* text = labels_.get(label_ids_[i], [&](uint32_t l) {
                return store_.label_text(l);
            });
            Py_INCREF(text);
            PyList_SET_ITEM(labels.ptr(), static_cast<Py_ssize_t>(i), text);
        }
        set_item(attrs.ptr(), labels_key_.ptr(), labels.ptr());
        view_.for_each_node_property(id, [&](uint32_t key, const Value& value) {
            set_item(attrs.ptr(), key_text(key), to_py(value).ptr());
        });
        return attrs;
    }

    nb::object edge_attributes(EdgeId id) {
        nb::object attrs = checked(PyDict_New());
        uint32_t type = store_.edge_slot(id)->type_id;
        PyObject* type_text = types_.get(type, [&](uint32_t t) {
            return store_.edge_type_text(t);
        });
        set_item(attrs.ptr(), type_key_.ptr(), type_text);
        view_.for_each_edge_property(id, [&](uint32_t key, const Value& value) {
            set_item(attrs.ptr(), key_text(key), to_py(value).ptr());
        });
        return attrs;
    }

    PyObject* key_text(uint32_t key) {
        return keys_.get(key, [&](uint32_t k) {
            return store_.property_key_text(k);
        });
    }

    const ReadView& view_;
    const LpgStore& store_;
    std::vector<nb::object> ints_;
    std::vector<uint32_t> label_ids_;
    TextCache labels_;
    TextCache types_;
    TextCache keys_;
    nb::object labels_key_ = python_text("labels");
    nb::object type_key_ = python_text("type");
};

// Pauses the cyclic garbage collector while a bulk conversion allocates millions of small
// containers: none of them form cycles, and collections triggered by the allocation count alone
// would rescan the growing graph over and over.
class GcPause {
public:
    GcPause() : was_enabled_(PyGC_Disable() == 1) {}
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

private:
    bool was_enabled_;
};

// ---- import ----

// Commit units of this many records keep memory flat on large graphs.
constexpr size_t kImportBatchRecords = 1 << 16;

int64_t int64_of(PyObject* object) {
    long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    return value;
}

// The items of a tuple of `size` elements; anything else raises TypeError.
PyObject* const* tuple_items(PyObject* item, Py_ssize_t size, const char* shape) {
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != size) {
        throw nb::type_error((std::string("expected a tuple ") + shape + ", got '" +
                              Py_TYPE(item)->tp_name + "'")
                                 .c_str());
    }
    return &PyTuple_GET_ITEM(item, 0);
}

template <typename F>
void for_each_item(nb::handle iterable, F&& f) {
    nb::object iterator = checked(PyObject_GetIter(iterable.ptr()));
    while (PyObject* item = PyIter_Next(iterator.ptr())) {
        nb::object owned = nb::steal(item);
        f(item);
    }
    if (PyErr_Occurred()) throw nb::python_error();
}

// data[key], or nothing when the lookup fails for any reason.
nb::object lookup(PyObject* data, const char* key) {
    if (PyDict_Check(data)) {
        PyObject* found = PyDict_GetItemString(data, key);
        return found ? nb::borrow(found) : nb::object();
    }
    PyObject* found = PyMapping_GetItemString(data, key);
    if (!found) PyErr_Clear();
    return nb::steal(found);
}

std::optional<std::string_view> utf8_of(PyObject* text) {
    if (!PyUnicode_Check(text)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (!data) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string_view(data, static_cast<size_t>(size));
}

// A sequence of str (not a str itself) gives those labels; anything else the label Node.
std::vector<SharedText> labels_of(nb::handle value) {
    static const SharedText kDefaultLabel("Node");
    if (!value.is_valid() || PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr())) {
        return {kDefaultLabel};
    }
    PyObject* fast = PySequence_Fast(value.ptr(), "labels");
    if (!fast) {
        PyErr_Clear();
        return {kDefaultLabel};
    }
    nb::object owned = nb::steal(fast);
    std::vector<SharedText> labels;
    Py_ssize_t size = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < size; ++i) {
        auto text = utf8_of(PySequence_Fast_GET_ITEM(fast, i));
        if (!text) return {kDefaultLabel};
        labels.emplace_back(*text);
    }
    return labels;
}

// Shared texts for the Python str objects met as keys and types. Graph attribute dicts keep
// their key objects alive while the import runs; the text is still compared on every hit.
template <typename Text>
class PyTextCache {
public:
    const Text* get(PyObject* object) {
        auto text = utf8_of(object);
        if (!text) return nullptr;
        auto it = cache_.find(object);
        if (it == cache_.end() || text_view(it->second) != *text) {
            it = cache_.insert_or_assign(object, Text(*text)).first;
        }
        return &it->second;
    }

private:
    static std::string_view text_view(const PropertyKey& key) { return key.name(); }
    static std::string_view text_view(const SharedText& text) { return text.view(); }

    boost::unordered_flat_map<PyObject*, Text> cache_;
};

class GraphImport {
public:
    explicit GraphImport(std::shared_ptr<Database> db) : db_(std::move(db)) {}

    void add_nodes(nb::handle nodes) {
        for_each_item(nodes, [&](PyObject* item) {
            PyObject* const* parts = tuple_items(item, 2, "(node, data)");
            int64_t key = int64_of(parts[0]);
            PyObject* data = parts[1];
            NodeId id{next_node_++};
            node_of_key_.insert_or_assign(key, id);
            batch_.push_back(wal::CreateNode{id, labels_of(lookup(data, "labels"))});
            add_properties(data, "labels", [&](const PropertyKey& k, Value v) {
                return wal::SetNodeProperty{id, k, std::move(v)};
            });
            if (batch_.size() >= kImportBatchRecords) flush();
        });
    }

    void add_edges(nb::handle edges) {
        for_each_item(edges, [&](PyObject* item) {
            PyObject* const* parts = tuple_items(item, 3, "(u, v, data)");
            int64_t u = int64_of(parts[0]);
            int64_t v = int64_of(parts[1]);
            PyObject* data = parts[2];
            auto source = node_of_key_.find(u);
            auto target = node_of_key_.find(v);
            if (source == node_of_key_.end() || target == node_of_key_.end()) return;
            EdgeId id{next_edge_++};
            batch_.push_back(wal::CreateEdge{id, source->second, target->second, type_of(data)});
            add_properties(data, "type", [&](const PropertyKey& k, Value value) {
                return wal::SetEdgeProperty{id, k, std::move(value)};
            });
            if (batch_.size() >= kImportBatchRecords) flush();
        });
    }

    void flush() {
        if (batch_.empty()) return;
        // The records carry ids planned from a fresh store that nothing else writes to.
        const uint64_t first_node = committed_nodes_, first_edge = committed_edges_;
        unwrap(without_gil([&] {
            return db_->commit_unit(batch_, kAutoCommitTx, false, [&](LpgStore& store) -> Status {
                if (store.next_node_id() != first_node || store.next_edge_id() != first_edge) {
                    return fail(Error::internal("imported graph changed during the import"));
                }
                return {};
            });
        }));
        batch_.clear();
        committed_nodes_ = next_node_;
        committed_edges_ = next_edge_;
    }

private:
    SharedText type_of(PyObject* data) {
        static const SharedText kDefaultType("EDGE");
        nb::object type = lookup(data, "type");
        if (!type.is_valid()) return kDefaultType;
        const SharedText* text = types_.get(type.ptr());
        return text ? *text : kDefaultType;
    }

    // Properties of a dict, in dict order: non-str keys, the reserved key and unconvertible
    // values are skipped.
    template <typename MakeRecord>
    void add_properties(PyObject* data, std::string_view reserved, MakeRecord&& make) {
        if (!PyDict_Check(data)) return;
        PyObject* key;
        PyObject* value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(data, &pos, &key, &value)) {
            const PropertyKey* name = keys_.get(key);
            if (!name || name->name() == reserved) continue;
            auto converted = from_py(value);
            if (!converted) continue;
            batch_.push_back(make(*name, std::move(*converted)));
        }
    }

    std::shared_ptr<Database> db_;
    boost::unordered_flat_map<int64_t, NodeId> node_of_key_;
    std::vector<wal::WalRecord> batch_;
    PyTextCache<PropertyKey> keys_;
    PyTextCache<SharedText> types_;
    uint64_t next_node_ = 0;
    uint64_t next_edge_ = 0;
    uint64_t committed_nodes_ = 0;
    uint64_t committed_edges_ = 0;
};

nb::object with_data(nb::handle graph, const char* method) {
    nb::dict kwargs;
    kwargs["data"] = true;
    return graph.attr(method)(**kwargs);
}

}  // namespace

nb::object export_to_networkx(const Database& db, bool directed) {
    nb::module_ networkx = nb::module_::import_("networkx");
    nb::object graph = networkx.attr(directed ? "DiGraph" : "Graph")();
    GcPause pause;
    nb::list nodes, edges;
    {
        // The lists are Python objects, built under the shared lock with the interpreter lock
        // held; the database lock is awaited without it.
        std::shared_lock lock(db.mutex(), std::defer_lock);
        without_gil([&] { lock.lock(); });
        require_loaded(db);
        ReadView view(db.store());
        ExportLists lists(view);
        lists.collect();
        nodes = std::move(lists.nodes);
        edges = std::move(lists.edges);
    }
    graph.attr("add_nodes_from")(nodes);
    graph.attr("add_edges_from")(edges);
    return graph;
}

ImportedGraph import_from_networkx(nb::handle graph) {
    auto opened = Database::open(DatabaseConfig::in_memory());
    if (!opened) throw std::runtime_error(opened.error().display());
    ImportedGraph imported{std::move(*opened), true};
    nb::object directed = graph.attr("is_directed")();
    if (!PyBool_Check(directed.ptr())) {
        throw nb::type_error(("is_directed() must return a bool, not '" +
                              std::string(Py_TYPE(directed.ptr())->tp_name) + "'")
                                 .c_str());
    }
    imported.directed = directed.ptr() == Py_True;
    GraphImport import(imported.db);
    import.add_nodes(with_data(graph, "nodes"));
    import.add_edges(with_data(graph, "edges"));
    import.flush();
    return imported;
}

}  // namespace korvane::python
