// Diagnostics: the engine's fixed-text log events, delivered to one process-wide sink.
// The Python layer installs a sink that forwards to the standard `logging` module; without a
// sink, events are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace korvane {

enum class LogLevel { Debug, Info, Warning, Error };

using DiagnosticSink = std::function<void(LogLevel, std::string_view message)>;

// Replaces the sink; an empty function silences diagnostics.
void set_diagnostic_sink(DiagnosticSink sink);

void emit_diagnostic(LogLevel level, std::string_view message);

}  // namespace korvane
