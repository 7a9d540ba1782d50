/*
 * Registers the temporal scalar functions in one fixed table and looks names up in it. Each entry
 * pairs a lowercase name with a minimum and maximum argument count and a handler. A handler
 * returns a null Value when an argument it needs is null, and returns argument_error for a wrong
 * kind of argument. Otherwise it passes the work to the temporal construction and arithmetic
 * routines and wraps their TemporalValue in a Value. Lookup scans the table case-insensitively,
 * and reads_clock uses that lookup to single out the .realtime forms.
 */
#include "common/functions/temporal_functions.h"

#include <cctype>

#include "common/functions/function_library.h"
#include "common/temporal/temporal_arithmetic.h"
#include "common/temporal/temporal_construct.h"

namespace korvane::functions {

namespace {

using T = TemporalType;

// Turns a temporal result into a Value result, passing any error through unchanged.
Result<Value> wrap(Result<TemporalValue> result) {
    if (!result) return fail(result.error());
    return Value::temporal(std::move(*result));
}

// A map whose only entry is a timezone names a zone for the clock, not fields.
bool is_zone_only_map(const Value& v) {
    // Only a map with exactly one entry qualifies; any other map goes to construct_temporal as
    // fields.
    if (!v.is_map() || v.map_unchecked().size() != 1) return false;
    std::string key(v.map_unchecked().front().first.name());
    // The key is lowercased so that timezone, TimeZone and TIMEZONE all match.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key == "timezone";
}

// With no argument the value is read from the clock with no zone given, and a null argument gives
// null. A map holding only a timezone also reads the clock, in that zone. Duration is registered
// with exactly one argument and skips the zone test, so a non-null argument for it always reaches
// construct_temporal.
template <T type>
Result<Value> construct(Args args) {
    if (args.empty()) return wrap(current_temporal(type, nullptr));
    if (args[0].is_null()) return Value();
    if (type != T::Duration && is_zone_only_map(args[0])) return wrap(current_temporal(type, &args[0]));
    return wrap(construct_temporal(type, args[0]));
}

// The optional argument, a zone text or a map, goes to current_temporal. The .transaction and
// .statement entries both instantiate this with realtime false, and only .realtime passes true.
template <T type, bool realtime>
Result<Value> clock(Args args) {
    if (!args.empty() && args[0].is_null()) return Value();
    // Any other kind of argument is reported under the type's own name, for example date or
    // datetime.
    if (!args.empty() && !args[0].is_string() && !args[0].is_map()) {
        return argument_error(temporal_type_name(type), args[0]);
    }
    return wrap(current_temporal(type, args.empty() ? nullptr : &args[0], realtime));
}

// args[0] is the unit text and args[1] the value to truncate; an optional args[2] is a map of
// fields. The table entries for this handler declare two to three arguments.
template <T type>
Result<Value> truncate(Args args) {
    if (args[0].is_null() || args[1].is_null()) return Value();
    if (!args[0].is_string()) return argument_error("truncate", args[0]);
    const TemporalValue* value = args[1].as_temporal();
    if (!value) return argument_error("truncate", args[1]);
    const ValueMap* fields = nullptr;
    // A null third argument is treated as absent, so fields stays null.
    if (args.size() > 2 && !args[2].is_null()) {
        fields = args[2].as_map();
        if (!fields) return argument_error("truncate", args[2]);
    }
    return wrap(truncate_temporal(type, args[0].text_unchecked(), *value, fields));
}

// One instantiation per table entry: All for duration.between, then Months, Days and Seconds for
// the in* forms. Rejecting durations as operands is left to duration_between.
template <BetweenUnit unit>
Result<Value> between(Args args) {
    if (args[0].is_null() || args[1].is_null()) return Value();
    const TemporalValue* a = args[0].as_temporal();
    const TemporalValue* b = args[1].as_temporal();
    if (!a) return argument_error("duration.between", args[0]);
    if (!b) return argument_error("duration.between", args[1]);
    return wrap(duration_between(*a, *b, unit));
}

// Both arguments must be integers: seconds since the epoch, then nanoseconds.
Result<Value> from_epoch(Args args) {
    if (args[0].is_null() || args[1].is_null()) return Value();
    if (!args[0].is_int()) return argument_error("datetime.fromepoch", args[0]);
    if (!args[1].is_int()) return argument_error("datetime.fromepoch", args[1]);
    return wrap(datetime_from_epoch(args[0].int_unchecked(), args[1].int_unchecked()));
}

Result<Value> from_epoch_millis(Args args) {
    if (args[0].is_null()) return Value();
    if (!args[0].is_int()) return argument_error("datetime.fromepochmillis", args[0]);
    const int64_t millis = args[0].int_unchecked();
    // Floor division keeps the sub-second part non-negative: -1500 ms gives -2 seconds and 500 ms,
    // passed on as 500000000 nanoseconds.
    return wrap(datetime_from_epoch(floor_div(millis, 1000), floor_mod(millis, 1000) * 1'000'000));
}

constexpr auto K = FunctionKind::Scalar;

// Each family expands to five entries: the constructor, .transaction, .statement, .realtime and
// .truncate.
#define KORVANE_TEMPORAL_FAMILY(prefix, type)                     \
    {prefix, K, 0, 1, construct<type>},                           \
    {prefix ".transaction", K, 0, 1, clock<type, false>},         \
    {prefix ".statement", K, 0, 1, clock<type, false>},           \
    {prefix ".realtime", K, 0, 1, clock<type, true>},             \
    {prefix ".truncate", K, 2, 3, truncate<type>}

// Searched linearly, so the first entry whose name matches wins.
constexpr FunctionInfo kTemporalFunctions[] = {
    KORVANE_TEMPORAL_FAMILY("date", T::Date),
    KORVANE_TEMPORAL_FAMILY("localtime", T::LocalTime),
    KORVANE_TEMPORAL_FAMILY("time", T::Time),
    KORVANE_TEMPORAL_FAMILY("localdatetime", T::LocalDateTime),
    KORVANE_TEMPORAL_FAMILY("datetime", T::DateTime),
    {"datetime.fromepoch", K, 2, 2, from_epoch},
    {"datetime.fromepochmillis", K, 1, 1, from_epoch_millis},
    {"duration", K, 1, 1, construct<T::Duration>},
    {"duration.between", K, 2, 2, between<BetweenUnit::All>},
    {"duration.inmonths", K, 2, 2, between<BetweenUnit::Months>},
    {"duration.indays", K, 2, 2, between<BetweenUnit::Days>},
    {"duration.inseconds", K, 2, 2, between<BetweenUnit::Seconds>},
};

#undef KORVANE_TEMPORAL_FAMILY

// Only text is lowercased, so lower must already be all lowercase, as every name in the table is.
bool same_name(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    }
    return true;
}

}  // namespace

// Null when no entry matches, whatever the case of the name.
const FunctionInfo* find_temporal_function(std::string_view name) {
    for (const auto& info : kTemporalFunctions) {
        if (same_name(name, info.name)) return &info;
    }
    return nullptr;
}

// The arguments are not consulted. An unknown name gives false.
bool reads_clock(std::string_view name, std::span<const Value>) {
    const FunctionInfo* info = find_temporal_function(name);
    return info && info->name.ends_with(".realtime");
}

}  // namespace korvane::functions
