/*
 * Renders temporal values as ISO 8601 text. format_temporal picks the pieces by type: append_date
 * writes the civil date from the epoch day, and append_time writes hours and minutes, adding
 * seconds and a fraction only when they are nonzero. format_offset and the bracketed zone name
 * follow for the types that carry them. Durations go to format_duration, which writes years,
 * months, days, hours, minutes and seconds, leaving out each zero part.
 */
#include "common/temporal/temporal_format.h"

#include <cstdio>
#include <cstdlib>

namespace korvane {

namespace {

void append_padded(std::string& out, int64_t value, int width) {
    char buffer[32];
    // The width is a minimum: zero padding fills shorter numbers and longer ones print whole, so
    // year 12345 keeps all five digits.
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    out += buffer;
}

void append_date(std::string& out, int64_t days) {
    const CivilDate date = civil_from_days(days);
    // Years beyond four digits get a leading '+', and negative years print their magnitude after
    // '-', so year -5 reads "-0005".
    if (date.year > 9999) out += '+';
    if (date.year < 0) out += '-';
    append_padded(out, std::llabs(date.year), 4);
    out += '-';
    append_padded(out, date.month, 2);
    out += '-';
    append_padded(out, date.day, 2);
}

// Fractions of a second in groups of three digits, as few groups as the value needs.
void append_fraction(std::string& out, int64_t nanos) {
    // Zero nanoseconds print no point at all. 645000000 divides by 1000000, so it prints as
    // ".645"; 1000 prints as ".000001"; 1500 needs all nine digits, ".000001500".
    if (nanos == 0) return;
    out += '.';
    if (nanos % 1'000'000 == 0) {
        append_padded(out, nanos / 1'000'000, 3);
    } else if (nanos % 1000 == 0) {
        append_padded(out, nanos / 1000, 6);
    } else {
        append_padded(out, nanos, 9);
    }
}

void append_time(std::string& out, int64_t nanos_of_day) {
    const int64_t seconds = nanos_of_day / kNanosPerSecond;
    const int64_t fraction = nanos_of_day % kNanosPerSecond;
    append_padded(out, seconds / 3600, 2);
    out += ':';
    append_padded(out, seconds / 60 % 60, 2);
    // Seconds appear only when they or the fraction are nonzero, so noon prints "12:00" and one
    // nanosecond later prints "12:00:00.000000001".
    if (seconds % 60 != 0 || fraction != 0) {
        out += ':';
        append_padded(out, seconds % 60, 2);
        append_fraction(out, fraction);
    }
}

std::string format_duration(const TemporalValue& d) {
    std::string out = "P";
    // Integer division truncates toward zero, so -14 months gives -1 years and -2 months and
    // prints "P-1Y-2M".
    const int64_t years = d.months / 12;
    const int64_t months = d.months % 12;
    if (years != 0) out += std::to_string(years) + "Y";
    if (months != 0) out += std::to_string(months) + "M";
    if (d.days != 0) out += std::to_string(d.days) + "D";
    const __int128 total = duration_nanos(d);
    if (total != 0) {
        out += 'T';
        constexpr __int128 kHour = static_cast<__int128>(3600) * kNanosPerSecond;
        constexpr __int128 kMinute = static_cast<__int128>(60) * kNanosPerSecond;
        const auto hours = static_cast<int64_t>(total / kHour);
        const auto minutes = static_cast<int64_t>(total % kHour / kMinute);
        // Like hours and minutes, this shares the sign of total: seconds -2 with nanos 500000000
        // give total -1500000000 and print "PT-1.5S".
        const auto rest = static_cast<int64_t>(total % kMinute);  // signed nanoseconds
        if (hours != 0) out += std::to_string(hours) + "H";
        if (minutes != 0) out += std::to_string(minutes) + "M";
        if (rest != 0) {
            if (rest < 0) out += '-';
            const int64_t magnitude = std::llabs(rest);
            out += std::to_string(magnitude / kNanosPerSecond);
            if (int64_t fraction = magnitude % kNanosPerSecond; fraction != 0) {
                std::string digits;
                append_padded(digits, fraction, 9);
                while (digits.back() == '0') digits.pop_back();
                out += '.' + digits;
            }
            out += 'S';
        }
    }
    // A duration with every component zero still needs a unit to be valid text.
    if (out == "P") out = "PT0S";
    return out;
}

}  // namespace

std::string format_offset(int32_t offset) {
    if (offset == 0) return "Z";
    std::string out = offset < 0 ? "-" : "+";
    const int32_t magnitude = std::abs(offset);
    append_padded(out, magnitude / 3600, 2);
    out += ':';
    append_padded(out, magnitude / 60 % 60, 2);
    if (magnitude % 60 != 0) {
        out += ':';
        append_padded(out, magnitude % 60, 2);
    }
    return out;
}

std::string format_temporal(const TemporalValue& v) {
    std::string out;
    switch (v.type) {
        case TemporalType::Date: append_date(out, v.days); break;
        case TemporalType::LocalTime: append_time(out, v.nanos); break;
        case TemporalType::Time:
            append_time(out, v.nanos);
            out += format_offset(v.offset);
            break;
        case TemporalType::LocalDateTime:
            append_date(out, v.days);
            out += 'T';
            append_time(out, v.nanos);
            break;
        case TemporalType::DateTime:
            append_date(out, v.days);
            out += 'T';
            append_time(out, v.nanos);
            out += format_offset(v.offset);
            if (!v.zone.empty()) out += "[" + v.zone + "]";
            break;
        case TemporalType::Duration: return format_duration(v);
    }
    return out;
}

}  // namespace korvane
