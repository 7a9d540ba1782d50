/*
 * Writes and reads a temporal value as a type byte, then its integer fields as signed integers,
 * then a zone text for a DateTime. Both directions walk the fields through visit_fields, so the
 * writer and the reader use the same order. The reader also checks each field against the range
 * given there and stops at the first field that fails.
 */
#include "wal/temporal_codec.h"

#include <string>
#include <type_traits>

#include "common/temporal/temporal_range.h"

namespace korvane::wal {

namespace {

constexpr int32_t kMaxOffset = 18 * 3600;
// Duration fields accept -INT64_MAX through INT64_MAX.
constexpr int64_t kAny = INT64_MAX;

std::unexpected<Error> invalid(std::string what) {
    return fail(Error::serialization("invalid temporal value: " + std::move(what)));
}

// The one description of the layout: visits the integer fields of `v`'s type in their order
// on disk, each with the range a reader accepts. A DateTime's zone text follows them.
template <typename Temporal, typename Visit>
void visit_fields(Temporal& v, Visit&& visit) {
    if (v.type == TemporalType::Duration) {
        visit(v.months, -kAny, kAny, "months");
        visit(v.days, -kAny, kAny, "days");
        visit(v.seconds, -kAny, kAny, "seconds");
        visit(v.nanos, 0, kNanosPerSecond - 1, "nanoseconds");
        return;
    }
    if (v.has_date()) visit(v.days, kMinEpochDay, kMaxEpochDay, "days");
    if (v.has_time()) visit(v.nanos, 0, kNanosPerDay - 1, "nanoseconds");
    if (v.has_offset()) visit(v.offset, -kMaxOffset, kMaxOffset, "offset");
}

}  // namespace

void put_temporal(ByteWriter& w, const TemporalValue& v) {
    w.put_byte(static_cast<uint8_t>(v.type));
    // Bounds and names are ignored here: the writer takes each field by value and writes it
    // unchecked.
    visit_fields(v, [&](auto field, int64_t, int64_t, const char*) { w.put_signed(field); });
    if (v.type == TemporalType::DateTime) w.put_text(v.zone);
}

Result<Value> read_temporal(ByteReader& r) {
    auto type = r.byte();
    if (!type) return fail(type.error());
    if (*type > static_cast<uint8_t>(TemporalType::Duration)) {
        return invalid("type " + std::to_string(*type));
    }
    TemporalValue v;
    v.type = static_cast<TemporalType>(*type);
    Status ok;
    // Once a field fails, ok holds the error and the remaining visits read nothing more.
    visit_fields(v, [&](auto& field, int64_t low, int64_t high, const char* name) {
        if (!ok) return;
        auto n = r.signed_int();
        if (!n) {
            ok = fail(n.error());
        } else if (*n < low || *n > high) {
            ok = invalid(std::string(name) + " " + std::to_string(*n));
        } else {
            // The value is cast back to the field's own type, after the range check above.
            field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
        }
    });
    if (!ok) return fail(ok.error());
    if (v.type == TemporalType::DateTime) {
        auto zone = r.text();
        if (!zone) return fail(zone.error());
        v.zone = std::string(zone->view());
    }
    return Value::temporal(std::move(v));
}

}  // namespace korvane::wal
