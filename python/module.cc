// The extension module: registers the classes and routes engine diagnostics to `logging`.
#include "bindings.h"
#include "common/diagnostics.h"

namespace {

void forward_diagnostics_to_logging() {
    korvane::set_diagnostic_sink([](korvane::LogLevel level, std::string_view message) {
        static const int python_levels[] = {10, 20, 30, 40};  // DEBUG, INFO, WARNING, ERROR
        if (_Py_IsFinalizing()) return;
        nb::gil_scoped_acquire gil;
        try {
            nb::object logger = nb::module_::import_("logging").attr("getLogger")("korvane");
            logger.attr("log")(python_levels[static_cast<int>(level)],
                               nb::str(message.data(), message.size()));
        } catch (nb::python_error&) {
            // Logging must never turn into an engine failure.
        }
    });
}

}  // namespace

NB_MODULE(_korvane, m) {
    using namespace korvane::python;
    m.doc() = "Korvane Python module.";
    bind_exceptions(m);
    bind_database(m);
    bind_entities(m);
    bind_query_classes(m);
    bind_query_methods(m);
    bind_arrow_export(m);
    bind_bulk_import(m);
    bind_transaction(m);
    bind_values(m);
    bind_networkx_adapter(m);
    bind_ombrix_adapter(m);
    m.attr("__version__") = "0.0.1";
    // Objects still referenced at exit (a database held by a module global, say) would be
    // listed by nanobind's exit-time leak report on every run.
    nb::set_leak_warnings(false);
    forward_diagnostics_to_logging();
}
