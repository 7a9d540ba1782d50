// DurationBuilder: sums duration components given in any unit, whole or fractional. Fractions
// cascade down: a fraction of a month becomes days (a month is 30.436875 days on average), a
// fraction of a day becomes nanoseconds; weeks are 7 days, years 12 months.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "common/temporal/temporal_value.h"

namespace korvane {

class DurationBuilder {
public:
    // Units: years, quarters, months, weeks, days, hours, minutes, seconds, milliseconds,
    // microseconds, nanoseconds (lower case).
    static bool is_unit(std::string_view unit);
    // False for an unknown unit or an amount no duration holds.
    bool add_whole(std::string_view unit, int64_t amount);
    bool add_fractional(std::string_view unit, long double amount);
    void add_nanos(__int128 nanos) { nanos_ += nanos; }
    void negate();
    // Fails when a component leaves the 64-bit range.
    Result<TemporalValue> build() const;

private:
    void add_months(long double months);
    void add_days(long double days);

    __int128 months_ = 0;
    __int128 days_ = 0;
    __int128 nanos_ = 0;
};

}  // namespace korvane
