// QueryResult and QueryBuilder.
#include <algorithm>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace korvane::python {
namespace {


// A path cell carries the Node and Edge objects of the result along with its ids.
nb::object path_with_objects(const PyQueryResult& result, const Value& path) {
    // to_py converts the path first, and every exit returns an object built from it. Each id is
    // found by a linear search of the result's entities, so the cost is ids times entities. If any
    // node or edge id has no match, the plain converted path is returned without objects.
    nb::object converted = to_py(path);
    nb::list nodes;
    nb::list edges;
    for (nb::handle id : converted.attr("node_ids")) {
        auto found = std::find_if(result.nodes.begin(), result.nodes.end(),
                                  [&](const PyNode& n) { return n.id == nb::cast<uint64_t>(id); });
        if (found == result.nodes.end()) return converted;
        nodes.append(nb::cast(*found));
    }
    for (nb::handle id : converted.attr("edge_ids")) {
        auto found = std::find_if(result.edges.begin(), result.edges.end(),
                                  [&](const PyEdge& e) { return e.id == nb::cast<uint64_t>(id); });
        if (found == result.edges.end()) return converted;
        edges.append(nb::cast(*found));
    }
    // A new path of the same Python type is built from the ids and the matched objects, so that
    // type's constructor must accept these four arguments in this order.
    return converted.type()(converted.attr("node_ids"), converted.attr("edge_ids"), nodes, edges);
}

nb::dict row_dict(const PyQueryResult& result, size_t index) {
    const auto& row = result.rows[index];
    nb::dict dict;
    // Only the first min(row, columns) cells are converted. With 3 columns and a 2-value row the
    // dict gets 2 keys, and with 2 columns and a 3-value row the third value is dropped.
    size_t width = std::min(row.size(), result.columns.size());
    for (size_t c = 0; c < width; ++c) {
        // Path cells are expanded with their Node and Edge objects and other cells go through
        // to_py. Duplicate column names share one key, and the later column's value wins.
        dict[nb::str(result.columns[c].c_str())] =
            row[c].is_path() ? path_with_objects(result, row[c]) : to_py(row[c]);
    }
    return dict;
}

nb::list profile_dicts(const PyQueryResult& result) {
    nb::list out;
    // Entries keep the order of result.profile. A result with no profile gives an empty list.
    for (const OperatorStats& stats : result.profile) {
        nb::dict entry;
        entry["operator"] = stats.operator_text;
        entry["estimated_rows"] = stats.estimated_rows;
        entry["rows_in"] = stats.rows_in;
        entry["rows_out"] = stats.rows_out;
        entry["time_ms"] = stats.time_ms;
        out.append(entry);
    }
    return out;
}

}  // namespace

// Consumes the engine result: columns, rows and profile are moved in, while each entity is wrapped
// through PyNode::from or PyEdge::from in its original order.
PyQueryResult PyQueryResult::from(QueryResult result, ResultEntities entities) {
    PyQueryResult out;
    out.columns = std::move(result.columns);
    out.rows = std::move(result.rows);
    out.nodes.reserve(entities.nodes.size());
    for (const Node& node : entities.nodes) out.nodes.push_back(PyNode::from(node));
    out.edges.reserve(entities.edges.size());
    for (const Edge& edge : entities.edges) out.edges.push_back(PyEdge::from(edge));
    out.profile = std::move(result.profile);
    return out;
}

void bind_query_classes(nb::module_& m) {
    nb::class_<PyQueryResult>(m, "QueryResult", "Query result wrapper.")
        .def_prop_ro("columns", [](const PyQueryResult& self) { return self.columns; },
                     "Get column names.")
        .def("nodes", [](const PyQueryResult& self) { return self.nodes; },
             "Get all nodes from the result.")
        .def("edges", [](const PyQueryResult& self) { return self.edges; },
             "Get all edges from the result.")
        .def("to_list",
             [](const PyQueryResult& self) {
                 nb::list rows;
                 // Builds a dict for every row at once, starting from row 0 whatever the iteration
                 // position is, and leaves that position unchanged.
                 for (size_t i = 0; i < self.rows.size(); ++i) rows.append(row_dict(self, i));
                 return rows;
             },
             "Convert to list of dictionaries.\n\n"
             "Panics on memory exhaustion during Python list/dict allocation.")
        .def("scalar",
             [](const PyQueryResult& self) {
                 // An empty result raises for rows before columns are checked. Only the first cell
                 // of the first row is read, and any later cells or rows are ignored.
                 if (self.rows.empty()) throw nb::value_error("No rows in result");
                 if (self.rows[0].empty()) throw nb::value_error("No columns in result");
                 return to_py(self.rows[0][0]);
             },
             "Get single value (first column of first row).")
        .def_prop_ro("profile", &profile_dicts,
                     "Per operator of a PROFILE statement, in plan order: operator (indented "
                     "tree text), estimated_rows, rows_in, rows_out, time_ms. Empty otherwise.")
        .def("__len__", [](const PyQueryResult& self) { return self.rows.size(); })
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__",
             [](PyQueryResult& self) {
                 // __iter__ returns the object itself, so loops share this one position and
                 // __iter__ does not reset it. A second loop after a finished one stops at once.
                 if (self.position >= self.rows.size()) throw nb::stop_iteration();
                 return row_dict(self, self.position++);
             })
        .def("__getitem__",
             [](const PyQueryResult& self, int64_t idx) {
                 // Negative indices count from the end as in Python. With 5 rows, -1 becomes 4,
                 // while -6 becomes -1 and raises IndexError.
                 int64_t count = static_cast<int64_t>(self.rows.size());
                 if (idx < 0) idx += count;
                 if (idx < 0 || idx >= count) throw nb::index_error("Row index out of range");
                 return row_dict(self, static_cast<size_t>(idx));
             },
             nb::arg("idx"))
        .def("__repr__", [](const PyQueryResult& self) {
            // Builds text such as QueryResult(columns=["a", "b"], rows=3), with each name written
            // between double quotes exactly as stored.
            std::string columns = "[";
            for (size_t i = 0; i < self.columns.size(); ++i) {
                columns += (i ? ", \"" : "\"") + self.columns[i] + "\"";
            }
            return "QueryResult(columns=" + columns + "], rows=" +
                   std::to_string(self.rows.size()) + ")";
        });

    // The builder is created from a query string with no parameters, and each param call hands the
    // converted value to set under the given name.
    nb::class_<PyQueryBuilder>(m, "QueryBuilder", "Query builder for fluent API.")
        .def(nb::init<std::string>(), nb::arg("query"))
        .def_prop_ro("query", [](const PyQueryBuilder& self) { return self.query; },
                     "Get the query string.")
        .def("param",
             [](PyQueryBuilder& self, const std::string& name, nb::handle value) {
                 // Values without an engine form are ignored.
                 if (auto v = from_py(value)) self.set(name, std::move(*v));
             },
             nb::arg("name"), nb::arg("value").none(), "Set a parameter.");
}

}  // namespace korvane::python
