// Conversions between Python objects and Value.
#include <algorithm>
#include <cmath>

#include <nanobind/stl/string.h>

#include "bindings.h"
#include "temporal_conversion.h"

namespace korvane::python {
namespace {

// restore() puts the error back into Python's indicator, and PyErr_Clear then drops it. The
// failure leaves only as this text inside a ConversionError, with no Python error left pending.
std::string python_error_text(nb::python_error& error) {
    std::string text = error.what();
    error.restore();
    PyErr_Clear();
    return text;
}

// Failures to read or encode __name__ are cleared and reported as "<unknown>". The new reference
// from the attribute lookup is released on both paths.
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

// The isinstance fallback accepts classes registered with collections.abc.Sequence that fail
// PySequence_Check. An error from that check is cleared and counts as not a sequence.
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

using Converted = std::expected<Value, ConversionError>;

std::unexpected<ConversionError> unsupported(nb::handle object) {
    return std::unexpected(ConversionError{"Unsupported Python type: " + python_type_name(object)});
}

// numpy's bool scalar has no __index__ but a __float__; it is a boolean, not 1.0.
bool is_numpy_bool(PyObject* o) {
    std::string_view name = Py_TYPE(o)->tp_name;
    return name == "numpy.bool" || name == "numpy.bool_";
}

// Overflow is kept apart from NotInt, so from_py_or_raise can raise OverflowError for it rather
// than ValueError.
enum class IntFit { NotInt, Fits, Overflows };

// An int, or an object with __index__, as a signed 64-bit integer.
IntFit as_int64(nb::handle object, int64_t& out) {
    if (!PyLong_Check(object.ptr()) && !PyIndex_Check(object.ptr())) return IntFit::NotInt;
    PyObject* index = PyNumber_Index(object.ptr());
    if (!index) {
        PyErr_Clear();
        return IntFit::NotInt;
    }
    int overflow = 0;
    // Out-of-range values set overflow to plus or minus one instead of raising; for example, 2**63
    // gives Overflows.
    long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (overflow != 0) return IntFit::Overflows;
    // -1 is both a valid result and the failure sentinel, so only a pending error marks failure.
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return IntFit::NotInt;
    }
    out = value;
    return IntFit::Fits;
}

// Accepts exact floats directly, then float subclasses and any object defining __float__; a
// failing __float__ gives nullopt.
std::optional<double> as_double(nb::handle object) {
    if (PyFloat_CheckExact(object.ptr())) return PyFloat_AS_DOUBLE(object.ptr());
    if (!PyFloat_Check(object.ptr()) && !PyObject_HasAttrString(object.ptr(), "__float__")) {
        return std::nullopt;
    }
    double value = PyFloat_AsDouble(object.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

// timestamp() returns seconds as a float, which is scaled to microseconds and truncated toward
// zero. For example, 1.5 gives 1500000 and -0.0000015 gives -1.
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

// One conversion: remembers the lists and dicts being converted, so that one containing
// itself, or nesting too deep, is refused before the recursion can exhaust the stack.
class Converter {
public:
    Converted convert(nb::handle object);

private:
    Converted list_from_py(nb::handle object);
    Converted map_from_py(nb::handle object);
    // A successful enter must be matched by leave on every return path, or open_ keeps a stale
    // entry.
    std::optional<ConversionError> enter(nb::handle container);
    void leave() { open_.pop_back(); }

    // Compared by object identity, so a container that appears twice side by side is allowed,
    // since it is left before it is met again.
    std::vector<PyObject*> open_;  // the containers enclosing the current object
};

std::optional<ConversionError> Converter::enter(nb::handle container) {
    // A list appended to itself is found here on its second entry and refused.
    if (std::find(open_.begin(), open_.end(), container.ptr()) != open_.end()) {
        return ConversionError{"Cannot convert a " + python_type_name(container) +
                               " that contains itself"};
    }
    if (open_.size() >= kMaxValueNesting) {
        return ConversionError{"Value nested deeper than " + std::to_string(kMaxValueNesting) +
                               " levels"};
    }
    open_.push_back(container.ptr());
    return std::nullopt;
}

Converted Converter::list_from_py(nb::handle object) {
    // The size is read once and items are fetched by index up to it.
    Py_ssize_t size = PySequence_Size(object.ptr());
    if (size < 0) {
        PyErr_Clear();
        return unsupported(object);
    }
    // Entering after the size check means the early failure above needs no leave.
    if (auto refused = enter(object)) return std::unexpected(std::move(*refused));
    ValueList items;
    items.reserve(size);
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PySequence_GetItem(object.ptr(), i);
        if (!item) {
            PyErr_Clear();
            leave();
            return unsupported(object);
        }
        // PySequence_GetItem returns a new reference, which nb::steal takes over so it is released
        // after conversion.
        auto value = convert(nb::steal(item));
        if (!value) {
            leave();
            return value;
        }
        items.push_back(std::move(*value));
    }
    leave();
    return Value::list(std::move(items));
}

Converted Converter::map_from_py(nb::handle object) {
    if (auto refused = enter(object)) return std::unexpected(std::move(*refused));
    ValueMap entries;
    PyObject *key, *item;
    Py_ssize_t pos = 0;
    // PyDict_Next hands out borrowed references in the dict's own order, and entries keep that
    // order.
    while (PyDict_Next(object.ptr(), &pos, &key, &item)) {
        if (!PyUnicode_Check(key)) {
            leave();
            return std::unexpected(ConversionError{
                "Dict key must be string: '" + python_type_name(key) +
                "' object cannot be converted to 'PyString'"});
        }
        Py_ssize_t length = 0;
        // Strings that cannot be encoded as UTF-8, such as ones holding lone surrogates, fail here
        // and become a ConversionError.
        const char* text = PyUnicode_AsUTF8AndSize(key, &length);
        if (!text) {
            nb::python_error error;
            leave();
            return std::unexpected(
                ConversionError{"Dict key must be string: " + python_error_text(error)});
        }
        auto value = convert(item);
        if (!value) {
            leave();
            return value;
        }
        entries.emplace_back(PropertyKey(std::string_view(text, length)), std::move(*value));
    }
    leave();
    return Value::map(std::move(entries));
}

// The order of checks decides the kind. bool before int, because bool subclasses int. Integers
// before floats, so an object with __index__ stays integral. str and bytes before the sequence
// test, which both would pass. dict before it too.
Converted Converter::convert(nb::handle object) {
    PyObject* o = object.ptr();
    if (o == Py_None) return Value();
    if (PyBool_Check(o)) return Value(o == Py_True);
    if (is_numpy_bool(o)) return Value(PyObject_IsTrue(o) == 1);
    int64_t integer = 0;
    switch (as_int64(object, integer)) {
        case IntFit::Fits: return Value(integer);
        case IntFit::Overflows:
            return std::unexpected(
                ConversionError{"Integer outside the signed 64-bit range", true});
        case IntFit::NotInt: break;
    }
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
    if (PyDict_Check(o)) return map_from_py(object);
    if (is_sequence(object)) return list_from_py(object);
    if (auto temporal = temporal_from_py(object)) return std::move(*temporal);
    // An error raised by isinstance here is cleared on the next line before the type is reported
    // as unsupported.
    if (PyObject_IsInstance(o, datetime_type().ptr()) == 1) return timestamp_from_py(object);
    PyErr_Clear();
    return unsupported(object);
}

}  // namespace

// A new Converter per call starts with no open containers.
std::expected<Value, ConversionError> from_py(nb::handle object) {
    return Converter().convert(object);
}

Value from_py_or_raise(nb::handle object) {
    auto value = from_py(object);
    if (!value) {
        // Setting the indicator first lets nb::python_error capture it and rethrow it as the
        // Python exception.
        PyErr_SetString(value.error().overflow ? PyExc_OverflowError : PyExc_ValueError,
                        value.error().message.c_str());
        throw nb::python_error();
    }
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
            // "replace" turns invalid UTF-8 into U+FFFD instead of raising.
            return nb::steal(PyUnicode_DecodeUTF8(text.data(), text.size(), "replace"));
        }
        case Value::Kind::Bytes: {
            auto raw = *value.as_bytes();
            return nb::bytes(raw.data(), raw.size());
        }
        case Value::Kind::Timestamp: {
            static nb::handle utcfromtimestamp = nb::object(datetime_type().attr("utcfromtimestamp")).release();
            try {
                // Microseconds become float seconds; for example, 1500000 gives 1.5, which
                // utcfromtimestamp turns into one and a half seconds past the epoch.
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
            // Path items alternate node, edge, node, so even positions are node ids. For example,
            // [n0, e0, n1] gives nodes [n0, n1] and edges [e0].
            for (size_t i = 0; i < items.size(); ++i) {
                (i % 2 == 0 ? node_ids : edge_ids).append(items[i].int_unchecked());
            }
            return path_type(node_ids, edge_ids);
        }
        case Value::Kind::Map: {
            nb::dict dict;
            for (const auto& [key, item] : value.map_unchecked()) {
                // Each key's name is copied into a new Python str.
                dict[nb::str(key.name().data(), key.name().size())] = to_py(item);
            }
            return dict;
        }
        case Value::Kind::Temporal: return temporal_to_py(value.temporal_unchecked());
        // A node or an edge inside a list or map comes back as its id, as a result column of
        // nodes does.
        case Value::Kind::Node:
        case Value::Kind::Edge: return nb::int_(value.entity_id_unchecked());
    }
    return nb::none();
}

}  // namespace korvane::python
