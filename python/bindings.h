// Shared pieces of the binding layer: value conversion, error mapping, the database handle,
// and the registration function of each class family.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "common/error.h"
#include "common/value.h"
#include "engine/database.h"
#include "engine/query_result.h"
#include "storage/graph_records.h"

namespace nb = nanobind;

namespace korvane::python {

// A failed conversion of a Python object; raised as ValueError.
struct ConversionError {
    std::string message;
};

// Python object -> Value, in the documented order of tests.
std::expected<Value, ConversionError> from_py(nb::handle object);
// Value -> Python object.
nb::object to_py(const Value& value);
// from_py, raising ValueError on failure.
Value from_py_or_raise(nb::handle object);

// Raises the Python exception for an engine error: RuntimeError with the display text, without
// the "Query error: " or "Transaction error: " prefix for those kinds.
[[noreturn]] void raise_error(const Error& error);
std::string python_message(const Error& error);

template <typename T>
T unwrap(Result<T> result) {
    if (!result) raise_error(result.error());
    return std::move(*result);
}
inline void unwrap(Status status) {
    if (!status) raise_error(status.error());
}

// Detached snapshots handed to Python.
struct PyNode {
    uint64_t id;
    std::vector<std::string> labels;
    std::vector<std::pair<std::string, Value>> properties;

    static PyNode from(const Node& node);
};

struct PyEdge {
    uint64_t id;
    std::string edge_type;
    uint64_t source_id;
    uint64_t target_id;
    std::vector<std::pair<std::string, Value>> properties;

    static PyEdge from(const Edge& edge);
};

struct PyQueryResult {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    std::vector<PyNode> nodes;
    std::vector<PyEdge> edges;
    std::vector<OperatorStats> profile;  // PROFILE only
    size_t position = 0;

    // Copies every node and edge referenced by Node and Edge columns, first occurrence first.
    static PyQueryResult from(QueryResult result, const ReadView& view);
};

// A query text with named parameters; nothing consumes it yet.
struct PyQueryBuilder {
    std::string query;
    std::vector<std::pair<std::string, Value>> params;
    void set(const std::string& name, Value value) {
        for (auto& [k, v] : params) {
            if (k == name) {
                v = std::move(value);
                return;
            }
        }
        params.emplace_back(name, std::move(value));
    }
};

// What every object handed out by the database holds: a shared handle on the engine.
struct PyKorvaneDB {
    std::shared_ptr<Database> db;
};

// Types obtained only from methods are not module attributes; the type stays alive.
inline void hide_from_module(nb::module_& m, const char* name) {
    m.attr(name).inc_ref();
    nb::delattr(m, name);
}

void bind_values(nb::module_& m);
void bind_entities(nb::module_& m);
void bind_query_classes(nb::module_& m);
void bind_database(nb::module_& m);
void bind_query_methods(nb::module_& m);
void bind_transaction(nb::module_& m);
void bind_networkx_adapter(nb::module_& m);
void bind_ombrix_adapter(nb::module_& m);

}  // namespace korvane::python
