/*
 * Holds one frozen reading of the system clock per thread while a StatementClock lives, so reads
 * without realtime return the same nanosecond value. The destructor restores what the thread held
 * before, so nested clocks unwind in order.
 */
#include "common/temporal/statement_clock.h"

#include <chrono>

namespace korvane {

namespace {

// Empty when no StatementClock is alive on this thread.
thread_local std::optional<int64_t> frozen_now;

int64_t system_nanos() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

}  // namespace

// A nested statement keeps the outer one's moment.
StatementClock::StatementClock() : previous_(frozen_now) {
    // Only the outermost clock reads the system time; the inner one merely saves and restores the
    // same value.
    if (!frozen_now) frozen_now = system_nanos();
}

StatementClock::~StatementClock() { frozen_now = previous_; }

int64_t StatementClock::now_nanos(bool realtime) {
    // realtime always reads the system clock, even inside a statement.
    if (!realtime && frozen_now) return *frozen_now;
    return system_nanos();
}

}  // namespace korvane
