/*
 * Accumulates a duration as three separate totals: months, days and nanoseconds. They are held in
 * 128-bit integers, so sums of many 64-bit inputs cannot wrap before build() checks them. Each
 * unit adds a multiple of exactly one component. A fractional amount cascades downward: the
 * fraction of a month becomes days at the average month length, and the fraction of a day becomes
 * rounded nanoseconds. build() checks each component against the 64-bit range and hands months,
 * days and total nanoseconds to make_duration.
 */
#include "common/temporal/duration_builder.h"

#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Twelve of these make 365.2425 days, the average Gregorian year.
constexpr long double kDaysPerMonth = 30.436875L;

struct Unit {
    std::string_view name;
    int64_t months;
    int64_t days;
    int64_t nanos;
};

// Names are matched exactly and case-sensitively. Each unit sets just one of the three
// multipliers.
constexpr Unit kUnits[] = {
    {"years", 12, 0, 0},
    {"quarters", 3, 0, 0},
    {"months", 1, 0, 0},
    {"weeks", 0, 7, 0},
    {"days", 0, 1, 0},
    {"hours", 0, 0, 3600 * kNanosPerSecond},
    {"minutes", 0, 0, 60 * kNanosPerSecond},
    {"seconds", 0, 0, kNanosPerSecond},
    {"milliseconds", 0, 0, 1'000'000},
    {"microseconds", 0, 0, 1000},
    {"nanoseconds", 0, 0, 1},
};

const Unit* find_unit(std::string_view name) {
    for (const auto& unit : kUnits) {
        if (unit.name == name) return &unit;
    }
    return nullptr;
}

bool fits(__int128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

}  // namespace

bool DurationBuilder::is_unit(std::string_view name) { return find_unit(name) != nullptr; }

bool DurationBuilder::add_whole(std::string_view name, int64_t amount) {
    const Unit* unit = find_unit(name);
    if (!unit) return false;
    // Even an int64 amount times 3600 * kNanosPerSecond stays well inside 128 bits, so no product
    // wraps here.
    months_ += static_cast<__int128>(unit->months) * amount;
    days_ += static_cast<__int128>(unit->days) * amount;
    nanos_ += static_cast<__int128>(unit->nanos) * amount;
    return true;
}

bool DurationBuilder::add_fractional(std::string_view name, long double amount) {
    const Unit* unit = find_unit(name);
    // Far beyond any duration that fits, yet within what the 128-bit sums hold.
    if (!unit || !std::isfinite(amount) || std::fabs(amount) > 1e20L) return false;
    // Example: 1.5 years becomes 18.0 months. 0.5 month becomes 15.2184375 days, which is 15 days
    // plus 0.2184375 * 86400 s = 18873 seconds in nanoseconds.
    if (unit->months) {
        add_months(amount * unit->months);
    } else if (unit->days) {
        add_days(amount * unit->days);
    } else {
        nanos_ += static_cast<__int128>(std::roundl(amount * unit->nanos));
    }
    return true;
}

void DurationBuilder::add_months(long double months) {
    // trunc rounds toward zero, so a negative amount keeps a negative fraction: -1.5 months gives
    // -1 month and then about -15.22 days.
    const long double whole = std::trunc(months);
    months_ += static_cast<__int128>(whole);
    add_days((months - whole) * kDaysPerMonth);
}

void DurationBuilder::add_days(long double days) {
    const long double whole = std::trunc(days);
    days_ += static_cast<__int128>(whole);
    nanos_ += static_cast<__int128>(std::roundl((days - whole) * kNanosPerDay));
}

void DurationBuilder::negate() {
    months_ = -months_;
    days_ = -days_;
    nanos_ = -nanos_;
}

Result<TemporalValue> DurationBuilder::build() const {
    const __int128 seconds = nanos_ / kNanosPerSecond;
    // Adding -1 for a negative total checks the floored second count: -1 ns gives truncated
    // seconds 0 and checks -1.
    if (!fits(months_) || !fits(days_) || !fits(seconds + (nanos_ < 0 ? -1 : 0))) {
        return fail(Error::invalid_value("Duration out of range"));
    }
    return make_duration(static_cast<int64_t>(months_), static_cast<int64_t>(days_), nanos_);
}

}  // namespace korvane
