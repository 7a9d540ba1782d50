#include "common/diagnostics.h"

#include <memory>
#include <mutex>

namespace korvane {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const DiagnosticSink> current_sink;

}  // namespace

void set_diagnostic_sink(DiagnosticSink sink) {
    auto next = sink ? std::make_shared<const DiagnosticSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sink_mutex);
    current_sink = std::move(next);
}

void emit_diagnostic(LogLevel level, std::string_view message) {
    std::shared_ptr<const DiagnosticSink> sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
    }
    // Called outside the lock: the sink may take the interpreter lock.
    if (sink) (*sink)(level, message);
}

}  // namespace korvane
