// Korvane's exception classes and the one place where engine errors become Python exceptions.
// Every class derives from korvane.Error, itself a RuntimeError, so `except RuntimeError` keeps
// working; messages are the engine's display texts.
#include <exception>

#include "bindings.h"

namespace korvane::python {
namespace {

struct ExceptionClasses {
    PyObject* error = nullptr;
    PyObject* query = nullptr;
    PyObject* conflict = nullptr;
    PyObject* closed = nullptr;
    PyObject* storage = nullptr;
};

// Created once at import and kept for the life of the process.
ExceptionClasses classes;

PyObject* new_class(nb::module_& m, const char* name, PyObject* base, const char* doc) {
    std::string qualified = std::string("korvane.") + name;
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
    if (!cls) throw nb::python_error();
    m.attr(name) = nb::borrow(cls);
    return cls;
}

PyObject* class_of(const Error& error) {
    switch (error.kind()) {
        case Error::Kind::Query: return classes.query;
        case Error::Kind::Closed: return classes.closed;
        case Error::Kind::Storage:
        case Error::Kind::Io:
        case Error::Kind::Serialization: return classes.storage;
        case Error::Kind::Transaction: {
            auto kind = error.transaction_error()->kind;
            bool conflict = kind == TransactionError::Kind::WriteConflict ||
                            kind == TransactionError::Kind::Conflict;
            return conflict ? classes.conflict : classes.error;
        }
        default: return classes.error;
    }
}

}  // namespace

std::string python_message(const Error& error) {
    if (const QueryError* query = error.query_error()) return query->display();
    if (const TransactionError* tx = error.transaction_error()) return tx->display();
    return error.display();
}

void raise_error(const Error& error) {
    PyErr_SetString(class_of(error), python_message(error).c_str());
    throw nb::python_error();
}

void raise_korvane_error(const std::string& message) {
    PyErr_SetString(classes.error, message.c_str());
    throw nb::python_error();
}

void bind_exceptions(nb::module_& m) {
    classes.error = new_class(m, "Error", PyExc_RuntimeError, "Base class of Korvane's errors.");
    classes.query = new_class(m, "QueryError", classes.error,
                              "A query failed to parse, bind, plan or run.");
    classes.conflict = new_class(m, "ConflictError", classes.error,
                                 "A write-write conflict: another writer committed first; retry.");
    classes.closed = new_class(m, "DatabaseClosedError", classes.error,
                               "A change was asked of a closed database.");
    classes.storage = new_class(m, "StorageError", classes.error,
                                "The log could not be written or read back (I/O, corruption).");
    // Plain runtime errors of the binding layer are Korvane errors too; nanobind's own
    // ValueError, TypeError and friends pass through unchanged.
    nb::register_exception_translator([](const std::exception_ptr& p, void*) {
        try {
            std::rethrow_exception(p);
        } catch (const nb::builtin_exception&) {
            throw;
        } catch (const std::runtime_error& e) {
            PyErr_SetString(classes.error, e.what());
        }
    });
}

}  // namespace korvane::python
