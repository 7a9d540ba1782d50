// AggregateState: the running state of one aggregate function (count, sum, avg, min, max,
// collect, sample and population standard deviation, continuous and discrete percentile),
// optionally over distinct values only. A percentile's input is the pair [value, percentile].
// The numeric ones reject a value that is not a number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "common/error.h"
#include "common/value.h"

namespace korvane::exec {

enum class AggregateFunction : uint8_t {
    CountRows, CountNonNull, Sum, Avg, Min, Max, Collect, StDev, StDevP, PercentileCont,
    PercentileDisc
};

class AggregateState {
public:
    AggregateState(AggregateFunction function, bool distinct)
        : function_(function), distinct_(distinct) {}

    // One row's input: CountRows ignores it; the others skip Null. A type error when a
    // numeric aggregate meets a value that is not a number.
    Status update(const Value& value);
    void count_row() { ++count_; }
    // `rows` rows at once, for CountRows and (non-distinct) CountNonNull over non-null input.
    void count_rows(int64_t rows) { count_ += rows; }
    Value finalize() const;

private:
    Status update_percentile(const Value& pair);
    Status update_value(const Value& value);
    Status add_duration_value(const Value& duration);
    Value percentile() const;

    AggregateFunction function_;
    bool distinct_;
    int64_t count_ = 0;
    int64_t int_sum_ = 0;
    double float_sum_ = 0;
    double mean_ = 0;     // standard deviation: running mean and sum of squared deviations
    double squares_ = 0;  // (Welford's method, stable where sum of squares is not)
    bool float_mode_ = false;  // a sum that met a float continues in floating point
    // sum and avg of durations: the running sum (Null before the first duration).
    Value duration_sum_;
    int64_t duration_count_ = 0;
    bool summed_number_ = false;
    bool has_value_ = false;
    Value value_;  // min or max so far
    ValueList collected_;  // collect's values; a percentile's numbers
    double percentile_ = -1;  // the first row's, in [0, 1]; -1 before it
    boost::unordered_flat_set<std::string> seen_;
};

}  // namespace korvane::exec
