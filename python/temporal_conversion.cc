/*
 * Converts temporal values between the engine and Python through the korvane.temporal module. Only
 * instances of the datetime types or Duration are attempted, and _to_engine supplies a seven-field
 * tuple that is range-checked into a TemporalValue. Any Python error is cleared and becomes a
 * ConversionError.
 */
#include "temporal_conversion.h"

#include <nanobind/stl/string.h>

#include "common/temporal/temporal_format.h"

namespace korvane::python {

namespace {

nb::handle temporal_module() {
    // The module is imported on first use and held for the life of the process.
    static nb::handle module = nb::module_::import_("korvane.temporal").release();
    return module;
}

bool is_candidate(nb::handle object) {
    // The type tuple is built once, on the first call.
    static nb::handle types = [] {
        nb::module_ datetime = nb::module_::import_("datetime");
        return nb::make_tuple(datetime.attr("date"), datetime.attr("time"),
                              datetime.attr("timedelta"),
                              nb::handle(temporal_module()).attr("Duration"))
            .release();
    }();
    const int found = PyObject_IsInstance(object.ptr(), types.ptr());
    // An error from isinstance is cleared, and the object is treated as not temporal.
    if (found < 0) PyErr_Clear();
    return found == 1;
}

std::unexpected<ConversionError> conversion_error(std::string text) {
    return std::unexpected(ConversionError{std::move(text)});
}

}  // namespace

std::optional<std::expected<Value, ConversionError>> temporal_from_py(nb::handle object) {
    if (!is_candidate(object)) return std::nullopt;
    nb::object fields;
    try {
        fields = nb::handle(temporal_module()).attr("_to_engine")(object);
    } catch (nb::python_error& error) {
        // The exception's text is kept for the ConversionError, and the Python error state is then
        // cleared.
        std::string text = error.what();
        error.restore();
        PyErr_Clear();
        return conversion_error(text);
    }
    // A None from _to_engine means the object is not a temporal value.
    if (fields.is_none()) return std::nullopt;
    try {
        auto tuple = nb::cast<nb::tuple>(fields);
        TemporalValue v;
        const auto code = nb::cast<int>(tuple[0]);
        if (code < 0 || code > static_cast<int>(TemporalType::Duration)) {
            return conversion_error("Invalid temporal type");
        }
        v.type = static_cast<TemporalType>(code);
        v.days = nb::cast<int64_t>(tuple[1]);
        v.nanos = nb::cast<int64_t>(tuple[2]);
        v.months = nb::cast<int64_t>(tuple[3]);
        v.seconds = nb::cast<int64_t>(tuple[4]);
        v.offset = nb::cast<int32_t>(tuple[5]);
        v.zone = nb::cast<std::string>(tuple[6]);
        // Duration nanos must lie in [0, one second) and other types in [0, one day). Offsets must
        // lie within ±64800 seconds (18 hours).
        const int64_t nanos_limit = v.type == TemporalType::Duration ? kNanosPerSecond : kNanosPerDay;
        if (v.nanos < 0 || v.nanos >= nanos_limit || v.offset < -18 * 3600 || v.offset > 18 * 3600) {
            return conversion_error("Temporal value out of range");
        }
        return Value::temporal(std::move(v));
    } catch (const std::exception& error) {
        // Cast failures, such as a short tuple or a number too large, are reported as out of
        // range.
        PyErr_Clear();
        return conversion_error(std::string("Temporal value out of range: ") + error.what());
    }
}

nb::object temporal_to_py(const TemporalValue& v) {
    return nb::handle(temporal_module())
        .attr("_from_engine")(static_cast<int>(v.type), v.days, v.nanos, v.months, v.seconds,
                              v.offset, v.zone, format_temporal(v));
}

}  // namespace korvane::python
