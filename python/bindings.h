// Shared pieces of the binding layer: value conversion, error mapping, the database handle,
// and the registration function of each class family.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nanobind/nanobind.h>

#include "common/error.h"
#include "common/value.h"
#include "engine/database.h"
#include "engine/query_result.h"
#include "engine/result_entities.h"
#include "storage/graph_records.h"

namespace nb = nanobind;

namespace korvane::python {

// A failed conversion of a Python object; raised as ValueError, or OverflowError for an int
// outside the signed 64-bit range.
struct ConversionError {
    std::string message;
    bool overflow = false;
};

// Containers nested deeper than this are refused (a self-containing one always is).
inline constexpr size_t kMaxValueNesting = 256;

// Python object -> Value, in the documented order of tests.
std::expected<Value, ConversionError> from_py(nb::handle object);
// Value -> Python object.
nb::object to_py(const Value& value);
// from_py, raising ValueError (or OverflowError) on failure.
Value from_py_or_raise(nb::handle object);

// Raises the Korvane exception class of an engine error (QueryError, ConflictError,
// DatabaseClosedError, StorageError, or Error) with the display text, without the
// "Query error: " or "Transaction error: " prefix for those kinds.
[[noreturn]] void raise_error(const Error& error);
// Raises korvane.Error with the message.
[[noreturn]] void raise_korvane_error(const std::string& message);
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

    // The nodes and edges were copied by the engine on the query's own snapshot.
    static PyQueryResult from(QueryResult result, ResultEntities entities);
};

// The result of execute_async: the same data and API, with rows iterated as lists.
struct PyAsyncQueryResult : PyQueryResult {};

// Runs an engine call without the interpreter lock, so other Python threads run meanwhile.
// The call must not touch Python objects. Every call that may wait for the database lock goes
// through here: a thread waiting for that lock must never hold the interpreter lock.
template <typename F>
decltype(auto) without_gil(F&& f) {
    nb::gil_scoped_release released;
    return f();
}

// Raises the error of a snapshot that failed to load in the background: the store is then
// empty, and what a read found in it is no answer.
inline void require_loaded(const Database& db) { unwrap(db.load_status()); }

// Database::read(f) without the interpreter lock; f must not touch Python objects.
template <typename F>
auto read_without_gil(const Database& db, F&& f) {
    using R = decltype(db.read(std::forward<F>(f)));
    if constexpr (std::is_void_v<R>) {
        without_gil([&] { db.read(std::forward<F>(f)); });
        require_loaded(db);
    } else {
        R result = without_gil([&] { return db.read(std::forward<F>(f)); });
        require_loaded(db);
        return result;
    }
}

// Converts query parameters (None or a dict with str keys) to engine values.
QueryParams params_from_py(nb::handle params);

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
class ResultDicts;

struct PyKorvaneDB {
    std::shared_ptr<Database> db;
    std::shared_ptr<ResultDicts> algorithm_results;  // made by the first `algorithms` access
};

void bind_exceptions(nb::module_& m);
void bind_arrow_export(nb::module_& m);
void bind_bulk_import(nb::module_& m);
void bind_values(nb::module_& m);
void bind_entities(nb::module_& m);
void bind_query_classes(nb::module_& m);
void bind_database(nb::module_& m);
void bind_query_methods(nb::module_& m);
void bind_transaction(nb::module_& m);
void bind_networkx_adapter(nb::module_& m);
void bind_ombrix_adapter(nb::module_& m);

}  // namespace korvane::python
