/*
 * Reads ISO 8601 text into temporal values with a Cursor that walks the text left to right.
 * parse_temporal reads a date, a 'T' and a time as the type asks, then any offset or bracketed
 * zone, and rejects leftover text; the zone helpers settle the final DateTime or Time. Durations
 * take their own path: parse_duration first tries the YYYY-MM-DD form, and otherwise reads
 * designator components such as "3D" or "4.5H" into a DurationBuilder. Malformed text gives an
 * invalid-value error that quotes the whole text.
 */
#include "common/temporal/temporal_parse.h"

#include <cctype>
#include <optional>

#include "common/temporal/duration_builder.h"
#include "common/temporal/temporal_zone.h"

namespace korvane {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A cursor over the text; every reader leaves it unchanged on failure.
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    bool done() const { return pos >= text.size(); }
    char peek() const { return done() ? '\0' : text[pos]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos;
        return true;
    }
    // Exactly n digits.
    std::optional<int64_t> digits(size_t n) {
        // Fails without moving when fewer than n characters remain or any of them is not a digit.
        if (pos + n > text.size()) return std::nullopt;
        int64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!is_digit(text[pos + i])) return std::nullopt;
            v = v * 10 + (text[pos + i] - '0');
        }
        pos += n;
        return v;
    }
    size_t digit_run() const {
        size_t n = 0;
        while (pos + n < text.size() && is_digit(text[pos + n])) ++n;
        return n;
    }
};

using T = TemporalType;

std::unexpected<Error> invalid(TemporalType type, std::string_view text) {
    return fail(Error::invalid_value("Text cannot be parsed to a " +
                                     std::string(temporal_type_name(type)) + ": \"" +
                                     std::string(text) + "\""));
}

std::optional<int64_t> checked_date(int64_t year, int64_t month, int64_t day) {
    if (year < -kMaxYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<int>(month))) {
        return std::nullopt;
    }
    return days_from_civil(year, static_cast<int>(month), static_cast<int>(day));
}

std::optional<int64_t> read_date(Cursor& c) {
    int64_t year = 0;
    if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        ++c.pos;
        const size_t n = c.digit_run();
        if (n < 4 || n > 9) return std::nullopt;
        // The run is 4 to 9 digits long, so this read cannot fail and the year stays within nine
        // digits.
        year = *c.digits(n);
        if (negative) year = -year;
    } else {
        auto y = c.digits(4);
        if (!y) return std::nullopt;
        year = *y;
    }
    // A '-' right after the year marks the extended form, which then also needs '-' before the day
    // or the weekday.
    const bool extended = c.eat('-');
    if (c.done() || c.peek() == 'T') {
        // A year alone, as in "2015", is January 1; "2015-" with nothing after it is rejected.
        if (extended) return std::nullopt;
        return checked_date(year, 1, 1);
    }
    if (c.eat('W')) {
        auto week = c.digits(2);
        if (!week) return std::nullopt;
        int64_t dow = 1;
        if (extended) {
            if (c.eat('-')) {
                auto d = c.digits(1);
                if (!d) return std::nullopt;
                dow = *d;
            }
        } else if (c.digit_run() == 1) {
            dow = *c.digits(1);
        }
        if (*week < 1 || *week > weeks_in_week_year(year) || dow < 1 || dow > 7) {
            return std::nullopt;
        }
        // Example: 2015, week 30, day 2 is the Monday of week 1 plus 29 weeks plus one day.
        return first_day_of_week_year(year) + (*week - 1) * 7 + (dow - 1);
    }
    const size_t run = c.digit_run();
    // Exactly three digits mean an ordinal day, so "2015-202" is day 202, while "20150721" has
    // four digits and falls through to month and day.
    if (run == 3) {
        const int64_t ordinal = *c.digits(3);
        if (ordinal < 1 || ordinal > (is_leap_year(year) ? 366 : 365)) return std::nullopt;
        return days_from_civil(year, 1, 1) + ordinal - 1;
    }
    auto month = c.digits(2);
    if (!month) return std::nullopt;
    int64_t day = 1;
    // The extended form may stop after the month, giving day 1; the basic form must have the day.
    if (extended) {
        if (c.eat('-')) {
            auto d = c.digits(2);
            if (!d) return std::nullopt;
            day = *d;
        }
    } else {
        auto d = c.digits(2);
        if (!d) return std::nullopt;
        day = *d;
    }
    return checked_date(year, *month, day);
}

std::optional<int64_t> read_time(Cursor& c) {
    auto hour = c.digits(2);
    if (!hour) return std::nullopt;
    int64_t minute = 0;
    int64_t second = 0;
    int64_t fraction = 0;
    // A ':' after the hour makes every later separator required; otherwise none may appear.
    const bool extended = c.peek() == ':';
    auto next_part = [&](int64_t& out) {
        if (extended && !c.eat(':')) return false;
        if (c.digit_run() < 2) return false;
        out = *c.digits(2);
        return true;
    };
    // Each part is optional from the right: minutes, then seconds, and a fraction only after
    // seconds, with '.' or ',' before it.
    if (next_part(minute) && next_part(second) && (c.peek() == '.' || c.peek() == ',')) {
        ++c.pos;
        const size_t n = c.digit_run();
        if (n == 0 || n > 9) return std::nullopt;
        fraction = *c.digits(n);
        // Pads the digits out to nanoseconds: ".142" reads 142 and becomes 142000000.
        for (size_t i = n; i < 9; ++i) fraction *= 10;
    }
    if (*hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // "21:40:32.142" gives (21*60+40)*60+32 = 78032 seconds, times kNanosPerSecond, plus
    // 142000000.
    return ((*hour * 60 + minute) * 60 + second) * kNanosPerSecond + fraction;
}

// The zone after a time: an offset, a bracketed name, or both; nothing when there is none.
// A malformed offset reads as malformed text; an unknown zone name says so.
std::optional<Result<ZoneSpec>> read_zone(Cursor& c, T type) {
    if (c.done()) return std::nullopt;
    std::optional<ZoneSpec> spec;
    if (c.peek() != '[') {
        // Everything up to a '[' or the end must read as an offset alone; a zone name here counts
        // as malformed text.
        size_t end = c.text.find('[', c.pos);
        if (end == std::string_view::npos) end = c.text.size();
        auto offset = parse_zone(c.text.substr(c.pos, end - c.pos));
        if (!offset || offset->zone) return Result<ZoneSpec>(invalid(type, c.text));
        spec = *offset;
        c.pos = end;
    }
    if (c.eat('[')) {
        const size_t end = c.text.find(']', c.pos);
        // The bracket must close on the last character of the text.
        if (end == std::string_view::npos || end + 1 != c.text.size()) {
            return Result<ZoneSpec>(invalid(type, c.text));
        }
        auto named = parse_zone(c.text.substr(c.pos, end - c.pos));
        // An unknown name keeps the error from parse_zone rather than the generic one.
        if (!named) return Result<ZoneSpec>(fail(named.error()));
        spec = *named;
        c.pos = end + 1;
    }
    // spec is always set here: either the offset branch ran, or the text began with '[' and the
    // bracket branch did. When both ran, the bracketed zone replaces the offset.
    return Result<ZoneSpec>(*spec);
}

// The date-time form of a duration after its 'P': YYYY-MM-DD, optionally followed by
// THH:MM:SS with a fraction of a second. Nothing when the text has another form.
std::optional<DurationBuilder> duration_as_date_time(Cursor c) {
    // The cursor is a copy, so when this form fails the caller reads the same text again as
    // designators.
    DurationBuilder builder;
    auto field = [&](size_t width, std::string_view unit, char after) {
        auto value = c.digits(width);
        if (!value || (after != '\0' && !c.eat(after))) return false;
        return builder.add_whole(unit, *value);
    };
    // Example "P0001-02-03T04:05:06.5": one year, two months and three days, then hours and
    // minutes, with seconds and the fraction added below as nanoseconds.
    if (!field(4, "years", '-') || !field(2, "months", '-') || !field(2, "days", '\0')) {
        return std::nullopt;
    }
    if (c.done()) return builder;
    if (!c.eat('T') || !field(2, "hours", ':') || !field(2, "minutes", ':')) return std::nullopt;
    auto seconds = c.digits(2);
    if (!seconds) return std::nullopt;
    int64_t fraction = 0;
    if (c.eat('.')) {
        const size_t n = c.digit_run();
        if (n == 0 || n > 9) return std::nullopt;
        fraction = *c.digits(n);
        for (size_t i = n; i < 9; ++i) fraction *= 10;
    }
    // Only '.' starts the fraction in this form, and nothing may follow it.
    if (!c.done()) return std::nullopt;
    builder.add_nanos(static_cast<__int128>(*seconds) * kNanosPerSecond + fraction);
    return builder;
}

Result<TemporalValue> parse_duration(std::string_view text) {
    auto bad = [&] { return invalid(TemporalType::Duration, text); };
    Cursor c{text};
    // A leading '-' negates the whole duration once its parts are read; each part may also carry
    // its own sign.
    const bool negated = c.eat('-');
    if (!c.eat('P') && !c.eat('p')) return bad();
    if (auto date_time = duration_as_date_time(c)) {
        if (negated) date_time->negate();
        auto built = date_time->build();
        if (!built) return bad();
        return built;
    }
    DurationBuilder builder;
    bool in_time = false;
    bool any = false;
    while (!c.done()) {
        if (c.eat('T') || c.eat('t')) {
            // Only one 'T' is allowed; after it, 'M' means minutes instead of months.
            if (in_time) return bad();
            in_time = true;
            continue;
        }
        const bool negative = c.eat('-');
        if (!negative) c.eat('+');
        const size_t whole_digits = c.digit_run();
        // At most 18 digits, which always fit in int64_t.
        if (whole_digits == 0 || whole_digits > 18) return bad();
        const int64_t whole = *c.digits(whole_digits);
        int64_t fraction = 0;  // nanoseconds of one unit
        bool has_fraction = false;
        if (c.peek() == '.' || c.peek() == ',') {
            ++c.pos;
            const size_t n = c.digit_run();
            if (n == 0 || n > 9) return bad();
            fraction = *c.digits(n);
            for (size_t i = n; i < 9; ++i) fraction *= 10;
            has_fraction = true;
        }
        // At the end peek gives '\0', which names no unit and is rejected; stepping past the end
        // still leaves the cursor done.
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(c.peek())));
        ++c.pos;
        std::string_view name;
        if (!in_time) {
            name = unit == 'Y' ? "years" : unit == 'M' ? "months" : unit == 'W' ? "weeks"
                 : unit == 'D' ? "days" : "";
        } else {
            name = unit == 'H' ? "hours" : unit == 'M' ? "minutes" : unit == 'S' ? "seconds" : "";
        }
        if (name.empty()) return bad();
        const int64_t sign = negative ? -1 : 1;
        if (unit == 'S' && in_time) {
            // Seconds stay exact as nanoseconds: "PT-1.5S" adds -1500000000.
            builder.add_nanos(sign * (static_cast<__int128>(whole) * kNanosPerSecond + fraction));
        } else if (has_fraction) {
            // Fractions of the other units are passed as long double values, such as 1.5 for
            // "1.5H".
            builder.add_fractional(name, sign * (static_cast<long double>(whole) +
                                                 static_cast<long double>(fraction) / 1e9L));
        } else {
            builder.add_whole(name, sign * whole);
        }
        any = true;
    }
    // "P" or "PT" with no component is not a duration.
    if (!any) return bad();
    if (negated) builder.negate();
    auto built = builder.build();
    if (!built) return bad();
    return built;
}

}  // namespace

Result<TemporalValue> parse_temporal(TemporalType type, std::string_view text) {
    if (type == TemporalType::Duration) return parse_duration(text);
    Cursor c{text};
    TemporalValue v;
    v.type = type;
    const bool wants_date = type == TemporalType::Date || type == TemporalType::LocalDateTime ||
                            type == TemporalType::DateTime;
    const bool wants_zone = type == TemporalType::Time || type == TemporalType::DateTime;
    if (wants_date) {
        auto days = read_date(c);
        if (!days) return invalid(type, text);
        v.days = *days;
        if (type == TemporalType::Date) {
            if (!c.done()) return invalid(type, text);
            return v;
        }
        // Only a 'T' or 't' may follow the date, or else the end of the text.
        if (!c.done() && !c.eat('T') && !c.eat('t')) return invalid(type, text);
    }
    // When the date ends the text, a LocalDateTime or DateTime keeps nanos at 0, which is
    // midnight; a time-only type always needs the time.
    if (!c.done() || !wants_date) {
        if (c.done() || !is_digit(c.peek())) return invalid(type, text);
        auto nanos = read_time(c);
        if (!nanos) return invalid(type, text);
        v.nanos = *nanos;
    }
    ZoneSpec zone;
    if (auto spec = read_zone(c, type)) {
        // A zone after a LocalTime or LocalDateTime is malformed text.
        if (!wants_zone) return invalid(type, text);
        // The error inside the optional is passed on unchanged.
        if (!*spec) return fail(spec->error());
        zone = **spec;
    }
    if (!c.done()) return invalid(type, text);
    // zone stays default-constructed when the text had none.
    if (type == TemporalType::DateTime) return datetime_at_local(v.days, v.nanos, zone);
    if (type == TemporalType::Time) return time_at_local(v.nanos, zone, 0);
    return v;
}

}  // namespace korvane
