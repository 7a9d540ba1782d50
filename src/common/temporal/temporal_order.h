// How temporal values compare: values of one type order by their point in time (times and
// date-times with offsets by instant); durations are equal when every component is, and do
// not order. Values of different temporal types are never equal and do not compare.
#pragma once

#include <cstddef>
#include <optional>

#include "common/temporal/temporal_value.h"

namespace korvane {

// -1, 0 or 1 for two values of one type other than Duration; nothing otherwise.
std::optional<int> compare_temporal(const TemporalValue& a, const TemporalValue& b);
bool temporal_equal(const TemporalValue& a, const TemporalValue& b);
// A total order for ORDER BY: by type, then as compare_temporal (durations by component).
int order_temporal(const TemporalValue& a, const TemporalValue& b);
// Consistent with temporal_equal.
size_t hash_temporal(const TemporalValue& v);
// Four words that are alike exactly when two values of one type are equal.
struct TemporalKey {
    int64_t words[4];
};
TemporalKey equality_key(const TemporalValue& v);

}  // namespace korvane
