// The database's query methods: execute, query, execute_async; and the async result classes.
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace korvane::python {
namespace {

// Holds its own copy of the rows and a read position, so each iterator walks the rows from the
// start without touching the result or other iterators.
struct AsyncQueryResultIter {
    std::vector<std::vector<Value>> rows;
    size_t index = 0;
};

// Converts a row's cells with to_py in column order, without the Node and Edge objects that
// QueryResult rows give path cells.
nb::list row_list(const std::vector<Value>& row) {
    nb::list list;
    for (const Value& v : row) list.append(to_py(v));
    return list;
}

// Backslashes and double quotes inside a name are preceded by a backslash. For example, the
// columns x and a"b give ["x", "a\"b"].
std::string quoted_columns(const std::vector<std::string>& columns) {
    std::string text = "[";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) text += ", ";
        text += "\"";
        for (char c : columns[i]) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += "\"";
    }
    return text + "]";
}

}  // namespace

// None gives no parameters. Entries follow the dict's iteration order. A non-str key raises
// TypeError, and from_py_or_raise raises for a value it cannot convert, so one bad entry fails the
// whole call.
QueryParams params_from_py(nb::handle params) {
    QueryParams out;
    if (params.is_none()) return out;
    if (!PyDict_Check(params.ptr())) throw nb::type_error("argument 'params': expected a dict or None");
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(params.ptr(), &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) throw nb::type_error("argument 'params': keys must be str");
        out.emplace_back(nb::cast<std::string>(nb::handle(key)), from_py_or_raise(value));
    }
    return out;
}

// The engine runs the query with the interpreter lock released and fills `entities` through the
// pointer. Errors are raised, and the Python wrappers are built only after the lock is held again.
PyQueryResult execute_autocommit(Database& db, const std::string& query, const QueryParams& params) {
    ResultEntities entities;
    Result<QueryResult> result = without_gil([&] { return db.execute(query, params, &entities); });
    if (!result) raise_error(result.error());
    return PyQueryResult::from(std::move(*result), std::move(entities));
}

namespace {

// The work of one execute_async call, prepared on the caller's thread.
struct PendingQuery {
    // The shared pointer keeps the database alive while the query waits or runs on the executor
    // thread.
    std::shared_ptr<Database> db;
    std::string query;
    QueryParams params;

    // Runs on an executor thread: the query without the interpreter lock, then the result.
    PyAsyncQueryResult run() {
        PyAsyncQueryResult out;
        // Assigns only the QueryResult part of the async result, which is all the execution fills
        // in.
        static_cast<PyQueryResult&>(out) = execute_autocommit(*db, query, params);
        return out;
    }
};

constexpr const char* kExecuteAsyncDoc =
    "Execute a GQL query asynchronously.\n\n"
    "This method returns a Python awaitable that can be used with asyncio.\n\n"
    "Example:\n"
    "    async def main():\n"
    "        result = await db.execute_async(\"MATCH (n:Person) RETURN n\")\n"
    "    asyncio.run(main())";

}  // namespace

void bind_query_methods(nb::module_& m) {
    // Inherits the QueryResult API but replaces length, iteration and repr, so iterating yields
    // lists rather than dicts.
    nb::class_<PyAsyncQueryResult, PyQueryResult>(
        m, "AsyncQueryResult",
        "Result from async query execution.\n\n"
        "It offers the whole QueryResult API (columns, nodes, edges, scalar, indexing, export);\n"
        "iterating it yields each row as a list.")
        .def("rows",
             [](const PyAsyncQueryResult& self) {
                 nb::list rows;
                 // Each row becomes a list of cells converted with to_py.
                 for (const auto& row : self.rows) rows.append(row_list(row));
                 return rows;
             },
             "Get all rows as a list of lists.")
        .def("__len__", [](const PyAsyncQueryResult& self) { return self.rows.size(); })
        .def("__iter__", [](const PyAsyncQueryResult& self) { return AsyncQueryResultIter{self.rows, 0}; })
        .def("__repr__", [](const PyAsyncQueryResult& self) {
            return "AsyncQueryResult(columns=" + quoted_columns(self.columns) +
                   ", rows=" + std::to_string(self.rows.size()) + ")";
        });
    // The index only moves forward, and StopIteration is raised once it reaches the row count.
    nb::class_<AsyncQueryResultIter>(m, "AsyncQueryResultIter", "Iterator for async query results.")
        .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__", [](AsyncQueryResultIter& self) {
            if (self.index >= self.rows.size()) throw nb::stop_iteration();
            return row_list(self.rows[self.index++]);
        });
    // Registering the type lets nb::cast wrap a PendingQuery, so its bound run method can be
    // handed to the executor.
    nb::class_<PendingQuery>(m, "_PendingQuery").def("run", &PendingQuery::run);

    // The methods below are attached to the existing KorvaneDB class, so that class must be bound
    // before this function runs.
    nb::handle cls = nb::type<PyKorvaneDB>();
    nb::setattr(cls, "execute",
                nb::cpp_function(
                    [](PyKorvaneDB& self, const std::string& query, nb::handle params) {
                        // Parameters are converted while the interpreter lock is held. Only the
                        // query itself runs without it.
                        return execute_autocommit(*self.db, query, params_from_py(params));
                    },
                    nb::is_method(), nb::name("execute"), nb::scope(cls), nb::arg("query"),
                    nb::arg("params").none() = nb::none(),
                    nb::sig("def execute(self, query: str, params: dict[str, typing.Any] | None = None) "
                            "-> QueryResult"),
                    "Execute a GQL query."));
    // Only creates a builder holding the query with empty parameters. Nothing is executed here.
    nb::setattr(cls, "query",
                nb::cpp_function(
                    [](PyKorvaneDB&, const std::string& query) { return PyQueryBuilder{query, {}}; },
                    nb::is_method(), nb::name("query"), nb::scope(cls), nb::arg("query"),
                    "Execute a query and return a query builder."));
    nb::setattr(cls, "execute_async",
                nb::cpp_function(
                    [](PyKorvaneDB& self, const std::string& query, nb::handle params) {
                        // Parameters are converted now, on the caller's thread, so a bad params
                        // argument raises from execute_async itself rather than from the
                        // awaitable.
                        PendingQuery pending{self.db, query, params_from_py(params)};
                        // Raises asyncio's own error when no loop is running.
                        nb::object loop = nb::module_::import_("asyncio").attr("get_running_loop")();
                        // The pending work moves into a Python object, and the bound method keeps
                        // that object alive until the executor calls it.
                        nb::object work = nb::cast(std::move(pending)).attr("run");
                        // The executor future completes on the loop through asyncio's own
                        // thread-safe machinery; cancelling it never interrupts a running query.
                        return loop.attr("run_in_executor")(nb::none(), work);
                    },
                    nb::is_method(), nb::name("execute_async"), nb::scope(cls), nb::arg("query"),
                    nb::arg("params").none() = nb::none(),
                    nb::sig("def execute_async(self, query: str, params: dict[str, typing.Any] | None = None) "
                            "-> collections.abc.Awaitable[AsyncQueryResult]"),
                    kExecuteAsyncDoc));
}

}  // namespace korvane::python
