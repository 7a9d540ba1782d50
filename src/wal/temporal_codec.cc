#include "wal/temporal_codec.h"

#include <string>

#include "common/temporal/temporal_range.h"

namespace korvane::wal {

namespace {

constexpr int32_t kMaxOffset = 18 * 3600;

std::unexpected<Error> invalid(std::string what) {
    return fail(Error::serialization("invalid temporal value: " + std::move(what)));
}

}  // namespace

void put_temporal(ByteWriter& w, const TemporalValue& v) {
    w.put_byte(static_cast<uint8_t>(v.type));
    switch (v.type) {
        case TemporalType::Date: w.put_signed(v.days); return;
        case TemporalType::LocalTime: w.put_signed(v.nanos); return;
        case TemporalType::Time:
            w.put_signed(v.nanos);
            w.put_signed(v.offset);
            return;
        case TemporalType::LocalDateTime:
            w.put_signed(v.days);
            w.put_signed(v.nanos);
            return;
        case TemporalType::DateTime:
            w.put_signed(v.days);
            w.put_signed(v.nanos);
            w.put_signed(v.offset);
            w.put_text(v.zone);
            return;
        case TemporalType::Duration:
            w.put_signed(v.months);
            w.put_signed(v.days);
            w.put_signed(v.seconds);
            w.put_signed(v.nanos);
            return;
    }
}

Result<Value> read_temporal(ByteReader& r) {
    auto type = r.byte();
    if (!type) return fail(type.error());
    if (*type > static_cast<uint8_t>(TemporalType::Duration)) {
        return invalid("type " + std::to_string(*type));
    }
    TemporalValue v;
    v.type = static_cast<TemporalType>(*type);
    auto field = [&](int64_t& out, int64_t low, int64_t high, const char* name) -> Status {
        auto n = r.signed_int();
        if (!n) return fail(n.error());
        if (*n < low || *n > high) return invalid(std::string(name) + " " + std::to_string(*n));
        out = *n;
        return {};
    };
    constexpr int64_t kAny = INT64_MAX;
    Status ok;
    int64_t offset = 0;
    if (v.has_date() && ok) ok = field(v.days, kMinEpochDay, kMaxEpochDay, "days");
    if (v.has_time() && ok) ok = field(v.nanos, 0, kNanosPerDay - 1, "nanoseconds");
    if (v.has_offset() && ok) ok = field(offset, -kMaxOffset, kMaxOffset, "offset");
    if (v.type == TemporalType::Duration && ok) {
        ok = field(v.months, -kAny, kAny, "months");
        if (ok) ok = field(v.days, -kAny, kAny, "days");
        if (ok) ok = field(v.seconds, -kAny, kAny, "seconds");
        if (ok) ok = field(v.nanos, 0, kNanosPerSecond - 1, "nanoseconds");
    }
    if (!ok) return fail(ok.error());
    v.offset = static_cast<int32_t>(offset);
    if (v.type == TemporalType::DateTime) {
        auto zone = r.text();
        if (!zone) return fail(zone.error());
        v.zone = std::string(zone->view());
    }
    return Value::temporal(std::move(v));
}

}  // namespace korvane::wal
