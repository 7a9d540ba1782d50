/*
 * Implements arithmetic on temporal values: adding or subtracting a duration, multiplying and
 * dividing durations by numbers, and the difference between two temporal values. Durations keep
 * months, days and nanoseconds separately. The calendar part is applied first through
 * add_months_to_days, then nanoseconds are added with carry. Intermediate sums are 128-bit and
 * every result is checked against the 64-bit fields and the epoch-day limits, failing with an
 * out-of-range error. temporal_arithmetic is the operator entry point and gives nullopt for
 * operand kinds it does not combine.
 */
#include "common/temporal/temporal_arithmetic.h"

#include <cmath>
#include <limits>

#include "common/temporal/duration_builder.h"
#include "common/temporal/temporal_range.h"
#include "common/temporal/temporal_zone.h"

namespace korvane {

namespace {

std::unexpected<Error> out_of_range() {
    return fail(Error::invalid_value("Temporal value out of range"));
}

bool fits(__int128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Bounds every date result to the representable epoch days.
Status check_days(__int128 days) {
    if (days > kMaxEpochDay || days < kMinEpochDay) return out_of_range();
    return {};
}

Result<TemporalValue> scale(const TemporalValue& d, const Value& factor, bool divide) {
    // An integer factor scales each component exactly. Only the second count of the nanoseconds
    // must fit 64 bits.
    if (factor.is_int() && !divide) {
        const __int128 k = factor.int_unchecked();
        const __int128 months = k * d.months;
        const __int128 days = k * d.days;
        const __int128 nanos = k * duration_nanos(d);
        if (!fits(months) || !fits(days) || !fits(nanos / kNanosPerSecond)) return out_of_range();
        return make_duration(static_cast<int64_t>(months), static_cast<int64_t>(days), nanos);
    }
    // Float factors and all divisions go through DurationBuilder, so fractions cascade: a 1-month
    // duration times 0.5 becomes 15 days plus 18873 seconds.
    long double k = factor.is_int() ? static_cast<long double>(factor.int_unchecked())
                                    : static_cast<long double>(factor.float_unchecked());
    if (divide) {
        // Tested before the reciprocal is taken; a 1-day duration divided by 4 multiplies by 0.25
        // and gives 6 hours.
        if (k == 0) return fail(Error::invalid_value("Division of a duration by zero"));
        k = 1.0L / k;
    }
    DurationBuilder builder;
    // add_fractional refuses non-finite products and those beyond 1e20, which surface as out of
    // range.
    if (!builder.add_fractional("months", d.months * k) ||
        !builder.add_fractional("days", d.days * k) ||
        !builder.add_fractional("nanoseconds", static_cast<long double>(duration_nanos(d)) * k)) {
        return out_of_range();
    }
    return builder.build();
}

Result<TemporalValue> add_durations(const TemporalValue& a, const TemporalValue& b, int sign) {
    // sign is +1 or -1, so one routine serves both addition and subtraction.
    const __int128 months = static_cast<__int128>(a.months) + sign * static_cast<__int128>(b.months);
    const __int128 days = static_cast<__int128>(a.days) + sign * static_cast<__int128>(b.days);
    const __int128 nanos = duration_nanos(a) + sign * duration_nanos(b);
    if (!fits(months) || !fits(days) || !fits(nanos / kNanosPerSecond)) return out_of_range();
    return make_duration(static_cast<int64_t>(months), static_cast<int64_t>(days), nanos);
}

// Local days and nanoseconds after adding nanoseconds with carry into days.
Result<std::pair<int64_t, int64_t>> add_local_nanos(int64_t days, int64_t nanos, __int128 delta) {
    // C++ division truncates toward zero, so a negative remainder is moved up one day. Nanos 0
    // plus delta -1 gives carry -1 and rest kNanosPerDay - 1, the last nanosecond of the previous
    // day.
    const __int128 total = static_cast<__int128>(nanos) + delta;
    __int128 carry = total / kNanosPerDay;
    __int128 rest = total % kNanosPerDay;
    if (rest < 0) {
        rest += kNanosPerDay;
        --carry;
    }
    const __int128 new_days = days + carry;
    if (auto ok = check_days(new_days); !ok) return fail(ok.error());
    return std::pair{static_cast<int64_t>(new_days), static_cast<int64_t>(rest)};
}

Result<int64_t> add_calendar(int64_t days, const TemporalValue& d) {
    // Months beyond twice the year span could never land in range. Rejecting them first keeps
    // add_months_to_days away from huge counts.
    if (d.months > 12 * (2 * kMaxYear) || d.months < -12 * (2 * kMaxYear)) return out_of_range();
    // Months are applied before days, so the day count is added to the already moved date.
    const __int128 moved = static_cast<__int128>(add_months_to_days(days, d.months)) + d.days;
    if (auto ok = check_days(moved); !ok) return fail(ok.error());
    return static_cast<int64_t>(moved);
}

// Days and nanoseconds from a to b, both local, truncated toward zero in whole days.
int64_t whole_days_between(int64_t a_days, int64_t a_nanos, int64_t b_days, int64_t b_nanos) {
    // Truncates toward zero: day 0 at 12:00 to day 2 at 06:00 gives 1, because the end's time of
    // day is earlier.
    int64_t days = b_days - a_days;
    if (days > 0 && a_nanos > b_nanos) --days;
    if (days < 0 && a_nanos < b_nanos) ++days;
    return days;
}

int64_t whole_months_between(int64_t a_days, int64_t a_nanos, int64_t b_days, int64_t b_nanos) {
    const CivilDate a = civil_from_days(a_days);
    const CivilDate b = civil_from_days(b_days);
    // Starts from the calendar month difference and steps one back toward zero if adding that many
    // months to a overshoots b. Jan 15 12:00 to Feb 15 06:00 gives 1 at first, but Feb 15 12:00 is
    // after b, so the result is 0.
    int64_t months = (b.year * 12 + b.month) - (a.year * 12 + a.month);
    auto after_b = [&](int64_t m) {
        const int64_t d = add_months_to_days(a_days, m);
        return d > b_days || (d == b_days && a_nanos > b_nanos);
    };
    auto before_b = [&](int64_t m) {
        const int64_t d = add_months_to_days(a_days, m);
        return d < b_days || (d == b_days && a_nanos < b_nanos);
    };
    if (months > 0 && after_b(months)) --months;
    if (months < 0 && before_b(months)) ++months;
    return months;
}

}  // namespace

TemporalValue negate_duration(const TemporalValue& d) {
    return make_duration(-d.months, -d.days, -duration_nanos(d));
}

Result<TemporalValue> add_duration(const TemporalValue& t, const TemporalValue& raw, int sign) {
    // The negated copy serves the time and date cases; the Duration case takes raw and the sign
    // instead.
    const TemporalValue d = sign < 0 ? negate_duration(raw) : raw;
    const __int128 nanos = duration_nanos(d);
    TemporalValue out = t;
    switch (t.type) {
        case TemporalType::Duration: return add_durations(t, raw, sign);
        case TemporalType::LocalTime:
        case TemporalType::Time: {
            // Times wrap within one day and ignore months and days: 01:00 minus 2 hours gives
            // 23:00.
            const __int128 moved = (static_cast<__int128>(t.nanos) + nanos) % kNanosPerDay;
            out.nanos = static_cast<int64_t>(moved < 0 ? moved + kNanosPerDay : moved);
            return out;
        }
        case TemporalType::Date: {
            auto days = add_calendar(t.days, d);
            if (!days) return fail(days.error());
            // Nanoseconds move a date only by whole days: plus 36 hours gives one day later and
            // the remaining 12 hours are dropped.
            auto moved = add_local_nanos(*days, 0, nanos);
            if (!moved) return fail(moved.error());
            out.days = moved->first;
            return out;
        }
        case TemporalType::LocalDateTime: {
            auto days = add_calendar(t.days, d);
            if (!days) return fail(days.error());
            auto moved = add_local_nanos(*days, t.nanos, nanos);
            if (!moved) return fail(moved.error());
            out.days = moved->first;
            out.nanos = moved->second;
            return out;
        }
        // The calendar part moves the local date and keeps the local time, resolved in the value's
        // zone. The nanosecond part is then added to the instant, so elapsed time counts across
        // offset changes.
        case TemporalType::DateTime: {
            auto days = add_calendar(t.days, d);
            if (!days) return fail(days.error());
            const ZoneSpec zone = zone_of(t);
            out = datetime_at_local(*days, t.nanos, zone);
            if (nanos == 0) return out;
            const __int128 instant = epoch_nanos_of(out) + nanos;
            // Floor split into seconds and a non-negative nanosecond part, as in add_local_nanos.
            __int128 seconds = instant / kNanosPerSecond;
            __int128 rest = instant % kNanosPerSecond;
            if (rest < 0) {
                rest += kNanosPerSecond;
                --seconds;
            }
            // A day of slack for the offset; the result's own date is checked exactly below.
            if (auto ok = check_days(seconds / kSecondsPerDay); !ok) return fail(ok.error());
            out = datetime_at_instant(static_cast<int64_t>(seconds), static_cast<int64_t>(rest), zone);
            if (auto ok = check_days(out.days); !ok) return fail(ok.error());
            return out;
        }
    }
    return out_of_range();
}

std::optional<Result<Value>> temporal_arithmetic(TemporalOp op, const Value& a, const Value& b) {
    const TemporalValue* x = a.as_temporal();
    const TemporalValue* y = b.as_temporal();
    auto wrap = [](Result<TemporalValue> r) -> Result<Value> {
        if (!r) return fail(r.error());
        return Value::temporal(std::move(*r));
    };
    const bool x_duration = x && x->type == TemporalType::Duration;
    const bool y_duration = y && y->type == TemporalType::Duration;
    // Addition takes the duration on either side; subtraction only subtracts a duration from a
    // value; multiplication takes a number on either side of a duration; division only divides a
    // duration by a number. Two durations added or subtracted go through add_durations.
    switch (op) {
        case TemporalOp::Add:
            if (x && y_duration) return wrap(add_duration(*x, *y, 1));
            if (x_duration && y) return wrap(add_duration(*y, *x, 1));
            return std::nullopt;
        case TemporalOp::Sub:
            if (x && y_duration) return wrap(add_duration(*x, *y, -1));
            return std::nullopt;
        case TemporalOp::Mul:
            if (x_duration && b.is_number()) return wrap(scale(*x, b, false));
            if (y_duration && a.is_number()) return wrap(scale(*y, a, false));
            return std::nullopt;
        case TemporalOp::Div:
            if (x_duration && b.is_number()) return wrap(scale(*x, b, true));
            return std::nullopt;
    }
    return std::nullopt;
}

Result<TemporalValue> duration_between(const TemporalValue& a, const TemporalValue& b,
                                       BetweenUnit unit) {
    // Durations are rejected first; every other pair, even of differing types, proceeds.
    if (a.type == TemporalType::Duration || b.type == TemporalType::Duration) {
        return fail(Error::invalid_value("duration.between takes two temporal values that are not durations"));
    }
    // Each side as a date-time: a missing date is the other's, a missing zone the other's.
    const int64_t a_days = a.has_date() ? a.days : b.has_date() ? b.days : 0;
    const int64_t b_days = b.has_date() ? b.days : a_days;
    const int64_t a_nanos = a.has_time() ? a.nanos : 0;
    const int64_t b_nanos = b.has_time() ? b.nanos : 0;
    const ZoneSpec a_zone = a.has_offset() ? zone_of(a) : b.has_offset() ? zone_of(b) : ZoneSpec{};
    const ZoneSpec b_zone = b.has_offset() ? zone_of(b) : a_zone;
    // Times keep their own offset; date-times in a named zone take the offset at their date.
    const TemporalValue start = a.type == TemporalType::Time
                                    ? datetime_at_local(a_days, a_nanos, ZoneSpec{a.offset, nullptr})
                                    : datetime_at_local(a_days, a_nanos, a_zone);
    const TemporalValue end_own = b.type == TemporalType::Time
                                      ? datetime_at_local(b_days, b_nanos, ZoneSpec{b.offset, nullptr})
                                      : datetime_at_local(b_days, b_nanos, b_zone);
    const __int128 instant_gap = epoch_nanos_of(end_own) - epoch_nanos_of(start);
    const bool dated = a.has_date() && b.has_date();
    // Seconds, or any pair lacking a date on either side, yields the instant gap as nanoseconds
    // alone. Undated pairs give a zero duration for inMonths and inDays.
    if (unit == BetweenUnit::Seconds || !dated) {
        if (!dated && unit != BetweenUnit::Seconds && unit != BetweenUnit::All) {
            return make_duration(0, 0, 0);
        }
        return make_duration(0, 0, instant_gap);
    }
    // The end seen in the start's zone, so that calendar units count local days.
    const TemporalValue end = datetime_at_instant(
        epoch_seconds_of(end_own), end_own.nanos % kNanosPerSecond, zone_of(start));
    int64_t months = 0;
    int64_t from_days = start.days;
    // For All, whole months come first, then whole days from the month-advanced start, then the
    // rest as nanoseconds. In UTC, 2024-01-10T08:00 to 2024-03-12T06:00 gives 2 months (Mar 10
    // 08:00), 1 day (Mar 11 08:00) and 22 hours.
    if (unit != BetweenUnit::Days) {
        months = whole_months_between(start.days, start.nanos, end.days, end.nanos);
        if (unit == BetweenUnit::Months) return make_duration(months, 0, 0);
        from_days = add_months_to_days(start.days, months);
    }
    const int64_t days = whole_days_between(from_days, start.nanos, end.days, end.nanos);
    if (unit == BetweenUnit::Days) return make_duration(0, days, 0);
    // The remainder is measured between instants, so an offset change between reached and end
    // shows up in the nanoseconds.
    const TemporalValue reached = datetime_at_local(from_days + days, start.nanos, zone_of(start));
    return make_duration(months, days, epoch_nanos_of(end) - epoch_nanos_of(reached));
}

}  // namespace korvane
