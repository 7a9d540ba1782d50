// The Value class: a Python handle on one engine value.
#include <nanobind/stl/string.h>

#include "bindings.h"

namespace korvane::python {
namespace {

// Holds one Value; every factory below returns one and every reader inspects its member.
struct PyValue {
    Value value;
};

// Unwraps an optional the engine returns, or raises Python ValueError with the message when it is
// empty.
template <typename T>
T value_or_raise(std::optional<T> v, const char* message) {
    if (!v) throw nb::value_error(message);
    return *v;
}

}  // namespace

// No constructor is bound, so Python code makes a Value only through the static factories.
void bind_values(nb::module_& m) {
    nb::class_<PyValue>(m, "Value", "Python-wrapped Value type.")
        .def_static("null", [] { return PyValue{Value()}; }, nb::sig("def null() -> Value"),
                    "Create a null value.")
        .def_static("boolean", [](bool v) { return PyValue{Value(v)}; }, nb::arg("v"),
                    nb::sig("def boolean(v: bool) -> Value"), "Create a boolean value.")
        .def_static("integer", [](int64_t v) { return PyValue{Value(v)}; }, nb::arg("v"),
                    nb::sig("def integer(v: int) -> Value"), "Create an integer value.")
        .def_static("float", [](double v) { return PyValue{Value(v)}; }, nb::arg("v"),
                    nb::sig("def float(v: float) -> Value"), "Create a float value.")
        .def_static("string", [](std::string v) { return PyValue{Value(v)}; }, nb::arg("v"),
                    nb::sig("def string(v: str) -> Value"), "Create a string value.")
        .def("is_null", [](const PyValue& self) { return self.value.is_null(); },
             "Check if value is null.")
        .def("as_bool",
             [](const PyValue& self) {
                 // as_bool and as_int read through the optional accessors, so a wrong kind turns
                 // into ValueError instead of an engine error.
                 return value_or_raise(self.value.as_bool(), "Value is not a boolean");
             },
             "Get boolean value.")
        .def("as_int",
             [](const PyValue& self) {
                 return value_or_raise(self.value.as_int(), "Value is not an integer");
             },
             "Get integer value.")
        .def("as_float",
             [](const PyValue& self) {
                 // The kind check is what makes the unchecked read below valid; without it a
                 // non-float would be misread.
                 if (!self.value.is_float()) throw nb::value_error("Value is not a float");
                 return self.value.float_unchecked();
             },
             "Get float value.")
        .def("as_str",
             [](const PyValue& self) {
                 if (!self.value.is_string()) throw nb::value_error("Value is not a string");
                 // The text is copied into a std::string, which nanobind's string caster returns
                 // as a new Python str.
                 return std::string(self.value.text_unchecked());
             },
             "Get string value.")
        .def("__str__", [](const PyValue& self) { return self.value.debug_text(); })
        .def("__repr__",
             [](const PyValue& self) { return "Value(" + self.value.debug_text() + ")"; });
}

}  // namespace korvane::python
