// Conversions between Python objects and Value, and the mapping of engine errors to Python
// exceptions.
#include <cmath>

#include <nanobind/stl/string.h>

#include "bindings.h"

namespace korvane::python {
namespace {

std::string python_error_text(nb::python_error& error) {
    std::string text = error.what();
    error.restore();
    PyErr_Clear();
    return text;
}

std::string python_type_name(nb::handle object) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())),
                                            "__name__");
    if (!name) {
        PyErr_Clear();
        return "<unknown>";
    }
    const char* text = PyUnicode_AsUTF8(name);
    std::string result = text ? text : "<unknown>";
    if (!text) PyErr_Clear();
    Py_DECREF(name);
    return result;
}

bool is_sequence(nb::handle object) {
    if (PySequence_Check(object.ptr())) return true;
    // Held for the life of the process: never released after the interpreter is gone.
    static nb::handle abc_sequence =
        nb::object(nb::module_::import_("collections.abc").attr("Sequence")).release();
    int registered = PyObject_IsInstance(object.ptr(), abc_sequence.ptr());
    if (registered < 0) PyErr_Clear();
    return registered == 1;
}

nb::handle datetime_type() {
    static nb::handle type = nb::object(nb::module_::import_("datetime").attr("datetime")).release();
    return type;
}

std::optional<int64_t> as_int64(nb::handle object) {
    if (!PyLong_Check(object.ptr()) && !PyIndex_Check(object.ptr())) return std::nullopt;
    int overflow = 0;
    PyObject* index = PyNumber_Index(object.ptr());
    if (!index) {
        PyErr_Clear();
        return std::nullopt;
    }
    long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

std::optional<double> as_double(nb::handle object) {
    if (PyFloat_CheckExact(object.ptr())) return PyFloat_AS_DOUBLE(object.ptr());
    if (!PyFloat_Check(object.ptr()) && !PyLong_Check(object.ptr()) &&
        !PyObject_HasAttrString(object.ptr(), "__float__")) {
        return std::nullopt;
    }
    double value = PyFloat_AsDouble(object.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

std::expected<Value, ConversionError> list_from_py(nb::handle object) {
    Py_ssize_t size = PySequence_Size(object.ptr());
    if (size < 0) {
        PyErr_Clear();
        return std::unexpected(ConversionError{"Unsupported Python type: " + python_type_name(object)});
    }
    ValueList items;
    items.reserve(size);
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PySequence_GetItem(object.ptr(), i);
        if (!item) {
            PyErr_Clear();
            return std::unexpected(ConversionError{"Unsupported Python type: " + python_type_name(object)});
        }
        auto value = from_py(nb::steal(item));
        if (!value) return value;
        items.push_back(std::move(*value));
    }
    return Value::list(std::move(items));
}

std::expected<Value, ConversionError> map_from_py(nb::handle object) {
    ValueMap entries;
    PyObject *key, *item;
    Py_ssize_t pos = 0;
    while (PyDict_Next(object.ptr(), &pos, &key, &item)) {
        if (!PyUnicode_Check(key)) {
            return std::unexpected(ConversionError{
                "Dict key must be string: '" + python_type_name(key) +
                "' object cannot be converted to 'PyString'"});
        }
        Py_ssize_t length = 0;
        const char* text = PyUnicode_AsUTF8AndSize(key, &length);
        if (!text) {
            nb::python_error error;
            return std::unexpected(
                ConversionError{"Dict key must be string: " + python_error_text(error)});
        }
        auto value = from_py(item);
        if (!value) return value;
        entries.emplace_back(PropertyKey(std::string_view(text, length)), std::move(*value));
    }
    return Value::map(std::move(entries));
}

std::expected<Value, ConversionError> timestamp_from_py(nb::handle object) {
    try {
        nb::object seconds = object.attr("timestamp")();
        if (!PyFloat_Check(seconds.ptr())) {
            return std::unexpected(ConversionError{
                "Failed to get datetime timestamp: '" + python_type_name(seconds) +
                "' object cannot be converted to 'PyFloat'"});
        }
        double micros = std::trunc(PyFloat_AS_DOUBLE(seconds.ptr()) * 1e6);
        return Value(Timestamp{static_cast<int64_t>(micros)});
    } catch (nb::python_error& error) {
        return std::unexpected(
            ConversionError{"Failed to get datetime timestamp: " + python_error_text(error)});
    }
}

}  // namespace

std::expected<Value, ConversionError> from_py(nb::handle object) {
    PyObject* o = object.ptr();
    if (o == Py_None) return Value();
    if (PyBool_Check(o)) return Value(o == Py_True);
    if (auto i = as_int64(object)) return Value(*i);
    if (auto d = as_double(object)) return Value(*d);
    if (PyUnicode_Check(o)) {
        Py_ssize_t length = 0;
        const char* text = PyUnicode_AsUTF8AndSize(o, &length);
        if (!text) {
            nb::python_error error;
            return std::unexpected(ConversionError{python_error_text(error)});
        }
        return Value(std::string_view(text, length));
    }
    if (PyBytes_Check(o)) {
        return Value::bytes(std::string_view(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o)));
    }
    if (!PyDict_Check(o) && is_sequence(object)) return list_from_py(object);
    if (PyDict_Check(o)) return map_from_py(object);
    if (PyObject_IsInstance(o, datetime_type().ptr()) == 1) return timestamp_from_py(object);
    PyErr_Clear();
    return std::unexpected(ConversionError{"Unsupported Python type: " + python_type_name(object)});
}

Value from_py_or_raise(nb::handle object) {
    auto value = from_py(object);
    if (!value) throw nb::value_error(value.error().message.c_str());
    return std::move(*value);
}

nb::object to_py(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: return nb::none();
        case Value::Kind::Bool: return nb::bool_(value.bool_unchecked());
        case Value::Kind::Int64: return nb::int_(value.int_unchecked());
        case Value::Kind::Float64: return nb::float_(value.float_unchecked());
        case Value::Kind::String: {
            auto text = value.text_unchecked();
            return nb::steal(PyUnicode_DecodeUTF8(text.data(), text.size(), "replace"));
        }
        case Value::Kind::Bytes: {
            auto raw = *value.as_bytes();
            return nb::bytes(raw.data(), raw.size());
        }
        case Value::Kind::Timestamp: {
            static nb::handle utcfromtimestamp = nb::object(datetime_type().attr("utcfromtimestamp")).release();
            try {
                double seconds = static_cast<double>(value.as_timestamp()->micros) / 1e6;
                return utcfromtimestamp(seconds);
            } catch (nb::python_error&) {
                return nb::none();  // out of datetime's range
            }
        }
        case Value::Kind::List: {
            nb::list list;
            for (const Value& item : value.list_unchecked()) list.append(to_py(item));
            return list;
        }
        case Value::Kind::Path: {
            static nb::handle path_type =
                nb::object(nb::module_::import_("korvane.path").attr("Path")).release();
            nb::list node_ids;
            nb::list edge_ids;
            const auto& items = value.path_unchecked();
            for (size_t i = 0; i < items.size(); ++i) {
                (i % 2 == 0 ? node_ids : edge_ids).append(items[i].int_unchecked());
            }
            return path_type(node_ids, edge_ids);
        }
        case Value::Kind::Map: {
            nb::dict dict;
            for (const auto& [key, item] : value.map_unchecked()) {
                dict[nb::str(key.name().data(), key.name().size())] = to_py(item);
            }
            return dict;
        }
    }
    return nb::none();
}

std::string python_message(const Error& error) {
    if (const QueryError* query = error.query_error()) return query->display();
    if (const TransactionError* tx = error.transaction_error()) return tx->display();
    return error.display();
}

void raise_error(const Error& error) {
    throw std::runtime_error(python_message(error));
}

}  // namespace korvane::python
