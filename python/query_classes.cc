// QueryResult and QueryBuilder.
#include <algorithm>

#include <boost/unordered/unordered_flat_set.hpp>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace korvane::python {
namespace {


// A path cell carries the Node and Edge objects of the result along with its ids.
nb::object path_with_objects(const PyQueryResult& result, const Value& path) {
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
    return converted.type()(converted.attr("node_ids"), converted.attr("edge_ids"), nodes, edges);
}

nb::dict row_dict(const PyQueryResult& result, size_t index) {
    const auto& row = result.rows[index];
    nb::dict dict;
    size_t width = std::min(row.size(), result.columns.size());
    for (size_t c = 0; c < width; ++c) {
        dict[nb::str(result.columns[c].c_str())] =
            row[c].is_path() ? path_with_objects(result, row[c]) : to_py(row[c]);
    }
    return dict;
}

// Calls f(is_node, id) for each node and edge of the path cells of the result.
template <typename F>
void for_each_path_member(const QueryResult& result, F&& f) {
    for (const auto& row : result.rows) {
        for (const auto& cell : row) {
            if (!cell.is_path()) continue;
            const auto& items = cell.path_unchecked();
            for (size_t i = 0; i < items.size(); ++i) f(i % 2 == 0, items[i].int_unchecked());
        }
    }
}

std::vector<size_t> columns_of_kind(const QueryResult& result, LogicalType::Kind kind) {
    std::vector<size_t> positions;
    for (size_t c = 0; c < result.column_types.size(); ++c) {
        if (result.column_types[c].kind() == kind) positions.push_back(c);
    }
    return positions;
}

// Calls f(id) for each distinct integer found in the given columns, first occurrence first.
template <typename F>
void for_each_distinct_id(const QueryResult& result, const std::vector<size_t>& columns, F&& f) {
    boost::unordered_flat_set<int64_t> seen;
    for (const auto& row : result.rows) {
        for (size_t c : columns) {
            if (c >= row.size() || !row[c].is_int()) continue;
            if (seen.insert(row[c].int_unchecked()).second) f(row[c].int_unchecked());
        }
    }
}

}  // namespace

PyQueryResult PyQueryResult::from(QueryResult result, const ReadView& view) {
    PyQueryResult out;
    for_each_distinct_id(result, columns_of_kind(result, LogicalType::Kind::Node), [&](int64_t id) {
        if (auto node = view.node(NodeId{static_cast<uint64_t>(id)})) {
            out.nodes.push_back(PyNode::from(*node));
        }
    });
    for_each_distinct_id(result, columns_of_kind(result, LogicalType::Kind::Edge), [&](int64_t id) {
        if (auto edge = view.edge_record(EdgeId{static_cast<uint64_t>(id)})) {
            out.edges.push_back(PyEdge::from(*edge));
        }
    });
    boost::unordered_flat_set<int64_t> seen_nodes;
    boost::unordered_flat_set<int64_t> seen_edges;
    for (const auto& node : out.nodes) seen_nodes.insert(static_cast<int64_t>(node.id));
    for (const auto& edge : out.edges) seen_edges.insert(static_cast<int64_t>(edge.id));
    for_each_path_member(result, [&](bool is_node, int64_t id) {
        if (is_node && seen_nodes.insert(id).second) {
            if (auto node = view.node(NodeId{static_cast<uint64_t>(id)})) {
                out.nodes.push_back(PyNode::from(*node));
            }
        } else if (!is_node && seen_edges.insert(id).second) {
            if (auto edge = view.edge_record(EdgeId{static_cast<uint64_t>(id)})) {
                out.edges.push_back(PyEdge::from(*edge));
            }
        }
    });
    out.columns = std::move(result.columns);
    out.rows = std::move(result.rows);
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
                 for (size_t i = 0; i < self.rows.size(); ++i) rows.append(row_dict(self, i));
                 return rows;
             },
             "Convert to list of dictionaries.\n\n"
             "Panics on memory exhaustion during Python list/dict allocation.")
        .def("scalar",
             [](const PyQueryResult& self) {
                 if (self.rows.empty()) throw nb::value_error("No rows in result");
                 if (self.rows[0].empty()) throw nb::value_error("No columns in result");
                 return to_py(self.rows[0][0]);
             },
             "Get single value (first column of first row).")
        .def("__len__", [](const PyQueryResult& self) { return self.rows.size(); })
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__",
             [](PyQueryResult& self) {
                 if (self.position >= self.rows.size()) throw nb::stop_iteration();
                 return row_dict(self, self.position++);
             })
        .def("__getitem__",
             [](const PyQueryResult& self, int64_t idx) {
                 int64_t count = static_cast<int64_t>(self.rows.size());
                 if (idx < 0) idx += count;
                 if (idx < 0 || idx >= count) throw nb::index_error("Row index out of range");
                 return row_dict(self, static_cast<size_t>(idx));
             },
             nb::arg("idx"))
        .def("__repr__", [](const PyQueryResult& self) {
            std::string columns = "[";
            for (size_t i = 0; i < self.columns.size(); ++i) {
                columns += (i ? ", \"" : "\"") + self.columns[i] + "\"";
            }
            return "QueryResult(columns=" + columns + "], rows=" +
                   std::to_string(self.rows.size()) + ")";
        });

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
    hide_from_module(m, "QueryBuilder");
}

}  // namespace korvane::python
