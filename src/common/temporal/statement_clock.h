// StatementClock: the moment a statement runs, read by date(), datetime.statement() and the
// other clock functions, so that every call in one statement sees the same instant. It is
// held per thread while the statement runs; outside one the clock reads the system time.
#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

class StatementClock {
public:
    // Freezes the current time for this thread until destroyed.
    StatementClock();
    ~StatementClock();
    StatementClock(const StatementClock&) = delete;
    StatementClock& operator=(const StatementClock&) = delete;

    // Nanoseconds since 1970-01-01T00:00Z: the statement's moment, or the system time when
    // `realtime` or when no statement runs on this thread.
    static int64_t now_nanos(bool realtime);

private:
    std::optional<int64_t> previous_;
};

}  // namespace korvane
