/*
 * Orders and hashes temporal values through one key: key_of maps each non-duration value to a pair
 * that compares in time order. compare_temporal, temporal_equal, order_temporal and equality_key
 * rely on that key, and hash_temporal relies on equality_key. Durations skip the key and go by
 * their four components.
 */
#include "common/temporal/temporal_order.h"

#include <functional>
#include <tuple>

#include "common/temporal/temporal_zone.h"

namespace korvane {

namespace {

// The point in time a value of a given type stands for, as a pair that orders.
std::pair<__int128, int64_t> key_of(const TemporalValue& v) {
    switch (v.type) {
        case TemporalType::Date: return {v.days, 0};
        case TemporalType::LocalTime: return {v.nanos, 0};
        case TemporalType::Time:
            // A Time becomes its UTC nanoseconds of the day, so 12:00+01:00 and 11:00Z get the
            // same key.
            return {static_cast<__int128>(v.nanos) - static_cast<__int128>(v.offset) * kNanosPerSecond, 0};
        case TemporalType::LocalDateTime: return {v.days, v.nanos};
        case TemporalType::DateTime: return {epoch_nanos_of(v), 0};
        // Durations have no point in time; every caller in this file handles them before reaching
        // key_of.
        case TemporalType::Duration: break;
    }
    return {0, 0};
}

template <typename T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

std::optional<int> compare_temporal(const TemporalValue& a, const TemporalValue& b) {
    if (a.type != b.type || a.type == TemporalType::Duration) return std::nullopt;
    return three_way(key_of(a), key_of(b));
}

bool temporal_equal(const TemporalValue& a, const TemporalValue& b) {
    if (a.type != b.type) return false;
    if (a.type == TemporalType::Duration) {
        return a.months == b.months && a.days == b.days && a.seconds == b.seconds &&
               a.nanos == b.nanos;
    }
    return key_of(a) == key_of(b);
}

int order_temporal(const TemporalValue& a, const TemporalValue& b) {
    // Different types order by their position in TemporalType, so every Date sorts before every
    // LocalTime.
    if (a.type != b.type) return three_way(static_cast<int>(a.type), static_cast<int>(b.type));
    if (a.type == TemporalType::Duration) {
        // With seconds floored and nanos kept in [0, kNanosPerSecond), comparing seconds and then
        // nanos agrees with comparing total nanoseconds.
        return three_way(std::tuple(a.months, a.days, a.seconds, a.nanos),
                         std::tuple(b.months, b.days, b.seconds, b.nanos));
    }
    return three_way(key_of(a), key_of(b));
}

TemporalKey equality_key(const TemporalValue& v) {
    if (v.type == TemporalType::Duration) return {{v.months, v.days, v.seconds, v.nanos}};
    auto [first, second] = key_of(v);
    // The 128-bit first part splits into its low and high words, so no bits of a large instant are
    // lost.
    return {{static_cast<int64_t>(first), static_cast<int64_t>(first >> 64), second, 0}};
}

size_t hash_temporal(const TemporalValue& v) {
    std::hash<int64_t> h;
    // The type goes into the seed and each key word is mixed in after it; equal values share one
    // type and one key, so they hash alike.
    size_t seed = static_cast<size_t>(v.type) * 0x9e3779b97f4a7c15ULL;
    for (int64_t word : equality_key(v).words) {
        seed ^= h(word) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace korvane
