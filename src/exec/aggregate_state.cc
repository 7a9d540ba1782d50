/*
 * Accumulates one aggregate's result row by row and produces it in finalize. update unpacks a
 * percentile's [value, percentile] pair and checks the percentile. update_value then skips nulls,
 * sends durations for sum and avg to add_duration_value, rejects non-numbers for the numeric
 * functions, drops repeated values when distinct, and folds the value into the fields its function
 * uses. Distinct keys and collected values are charged to query memory as they are kept. finalize
 * only reads those fields, so it can be called once all rows are in.
 */
#include "exec/aggregate_state.h"

#include "common/query_memory.h"
#include "common/temporal/temporal_arithmetic.h"
#include "exec/key_encoder.h"
#include "exec/value_ops.h"

#include <algorithm>
#include <cmath>

namespace korvane::exec {

namespace {

// These functions accept only numbers; min, max, collect and the counts take any value.
bool numeric(AggregateFunction function) {
    return function == AggregateFunction::Sum || function == AggregateFunction::Avg ||
           function == AggregateFunction::StDev || function == AggregateFunction::StDevP ||
           function == AggregateFunction::PercentileCont ||
           function == AggregateFunction::PercentileDisc;
}

// Called only for the functions numeric() lists, so the default stands for percentileDisc.
std::string_view name_of(AggregateFunction function) {
    switch (function) {
        case AggregateFunction::Sum: return "sum";
        case AggregateFunction::Avg: return "avg";
        case AggregateFunction::StDev: return "stDev";
        case AggregateFunction::StDevP: return "stDevP";
        case AggregateFunction::PercentileCont: return "percentileCont";
        default: return "percentileDisc";
    }
}

// Precondition: the value is an integer or a float; callers check is_number first.
double as_double(const Value& value) {
    return value.is_int() ? static_cast<double>(value.int_unchecked()) : value.float_unchecked();
}

// Orders by numeric value, so 2 sorts before 2.5 whether each is stored as an integer or a float.
bool by_number(const Value& a, const Value& b) { return as_double(a) < as_double(b); }

}  // namespace

Status AggregateState::update(const Value& value) {
    if (function_ == AggregateFunction::PercentileCont ||
        function_ == AggregateFunction::PercentileDisc) {
        return update_percentile(value);
    }
    return update_value(value);
}

Status AggregateState::update_percentile(const Value& pair) {
    const ValueList* list = pair.as_list();
    // A malformed pair is reported as an internal error, not as the user's invalid value.
    if (!list || list->size() != 2) return fail(Error::internal("A percentile needs a pair"));
    const ValueList& items = *list;
    const Value& percentile = items[1];
    if (!percentile.is_number() || as_double(percentile) < 0 || as_double(percentile) > 1) {
        return fail(Error::invalid_value("The percentile of " + std::string(name_of(function_)) +
                                         "() must be a number between 0.0 and 1.0"));
    }
    // The first valid percentile fixes percentile_, and any later row with another one fails.
    // Example: rows [5, 0.5] then [7, 0.9] fail on the second row.
    if (percentile_ >= 0 && as_double(percentile) != percentile_) {
        return fail(Error::invalid_value("The percentile of " + std::string(name_of(function_)) +
                                         "() must be the same on every row"));
    }
    percentile_ = as_double(percentile);
    return update_value(items[0]);
}

Status AggregateState::update_value(const Value& value) {
    if (function_ == AggregateFunction::CountRows) {
        ++count_;
        return {};
    }
    // Nulls return before any check, so a null never fails a type test and is never counted as
    // distinct.
    if (value.is_null()) return {};
    if (function_ == AggregateFunction::Sum || function_ == AggregateFunction::Avg) {
        // Durations add up like numbers, but never mixed with them.
        const bool duration = value.is_temporal() &&
                              value.temporal_unchecked().type == TemporalType::Duration;
        const bool summing_durations = !duration_sum_.is_null();
        // A duration starts or continues a duration sum only if no number has been summed yet.
        // Example: 1 day then 3 fails below as a number among durations; 3 then 1 day fails the
        // numeric check.
        if (duration && !summed_number_) return add_duration_value(value);
        if (summing_durations && !duration) {
            return fail(Error::type_mismatch("durations for " + std::string(name_of(function_)) + "()",
                                             std::string(kind_name(value.kind()))));
        }
        // Remembered once a number is summed, so a later duration cannot start a duration sum.
        summed_number_ = value.is_number() || summed_number_;
    }
    if (numeric(function_) && !value.is_number()) {
        return fail(Error::type_mismatch("numbers for " + std::string(name_of(function_)) + "()",
                                         std::string(kind_name(value.kind()))));
    }
    if (distinct_) {
        std::string key;
        append_key(key, value);
        // The charge covers the key's bytes plus its string object. A duplicate is found before
        // charging and returns without changing the state.
        const uint64_t bytes = key.size() + sizeof(std::string);
        if (!seen_.insert(std::move(key)).second) return {};
        if (auto ok = reserve_query_memory(bytes); !ok) return ok;
    }
    switch (function_) {
        case AggregateFunction::CountNonNull: ++count_; return {};
        case AggregateFunction::Sum:
            if (value.is_int() && !float_mode_) {
                // Adds through uint64_t, so an overflow wraps modulo 2^64 instead of being
                // undefined.
                int_sum_ = static_cast<int64_t>(static_cast<uint64_t>(int_sum_) +
                                                static_cast<uint64_t>(value.int_unchecked()));
            } else if (value.is_number()) {
                // On the first float, the integer sum so far carries into float_sum_. Example: 2,
                // 3, then 0.5 gives 5, then 5.5, and every later value adds as a float.
                if (!float_mode_) float_sum_ = static_cast<double>(int_sum_);
                float_mode_ = true;
                float_sum_ += as_double(value);
            }
            return {};
        case AggregateFunction::Avg:
            float_sum_ += as_double(value);
            ++count_;
            return {};
        case AggregateFunction::StDev:
        case AggregateFunction::StDevP: {
            ++count_;
            const double x = as_double(value);
            // Welford's update. Example: 2 then 4 gives mean 2 and squares 0, then mean 3 and
            // squares 2 (delta 2 times 4 - 3).
            const double delta = x - mean_;
            mean_ += delta / static_cast<double>(count_);
            squares_ += delta * (x - mean_);
            return {};
        }
        case AggregateFunction::Min:
        case AggregateFunction::Max:
            // Two integers are compared directly. Otherwise the first value is kept as it is, and
            // later ones are compared through orders_before.
            if (has_value_ && value.is_int() && value_.is_int()) {
                const int64_t v = value.int_unchecked(), held = value_.int_unchecked();
                if (function_ == AggregateFunction::Min ? v < held : held < v) value_ = value;
            } else if (!has_value_) {
                value_ = value;
                has_value_ = true;
            } else if (function_ == AggregateFunction::Min ? orders_before(value, value_)
                                                           : orders_before(value_, value)) {
                value_ = value;
            }
            return {};
        case AggregateFunction::Collect:
        case AggregateFunction::PercentileCont:
        case AggregateFunction::PercentileDisc:
            // Charged before it is kept, so a refused value is not collected.
            if (auto ok = reserve_query_memory(approximate_size(value)); !ok) return ok;
            collected_.push_back(value);
            return {};
        default: return {};
    }
}

Status AggregateState::add_duration_value(const Value& duration) {
    if (distinct_) {
        std::string key;
        append_key(key, duration);
        if (!seen_.insert(std::move(key)).second) return {};
    }
    if (duration_sum_.is_null()) {
        duration_sum_ = duration;
    } else {
        auto sum = temporal_arithmetic(TemporalOp::Add, duration_sum_, duration);
        if (!sum || !*sum) return fail(sum ? sum->error() : Error::internal("duration sum"));
        duration_sum_ = std::move(**sum);
    }
    ++duration_count_;
    return {};
}

// Over the numbers sorted: percentileDisc gives the smallest whose share of the values reaches
// the percentile; percentileCont interpolates linearly between the two nearest ranks.
Value AggregateState::percentile() const {
    if (collected_.empty()) return Value();
    // Sorts a copy, which leaves collected_ in arrival order and keeps finalize const.
    ValueList sorted = collected_;
    std::sort(sorted.begin(), sorted.end(), by_number);
    const double n = static_cast<double>(sorted.size());
    if (function_ == AggregateFunction::PercentileDisc) {
        // Example with [1, 2, 3, 4] and 0.5: rank ceil(2.0) = 2 gives the second value, 2. A
        // percentile of 0 gives rank 0, which is clamped to the first value. The result keeps its
        // original type.
        const double rank = std::ceil(percentile_ * n);
        return sorted[rank < 1 ? 0 : static_cast<size_t>(rank) - 1];
    }
    // Example with the same values and 0.5: position 1.5 lies between 2 and 3 and gives 2.5. A
    // whole-number position makes lower equal upper and returns that value as a float.
    const double position = percentile_ * (n - 1);
    const auto lower = static_cast<size_t>(std::floor(position));
    const auto upper = static_cast<size_t>(std::ceil(position));
    const double low = as_double(sorted[lower]);
    return Value(low + (as_double(sorted[upper]) - low) * (position - static_cast<double>(lower)));
}

Value AggregateState::finalize() const {
    switch (function_) {
        case AggregateFunction::CountRows:
        case AggregateFunction::CountNonNull: return Value(count_);
        case AggregateFunction::Sum:
            // A duration sum takes precedence over the numeric fields, which stay at zero when
            // only durations came in.
            if (!duration_sum_.is_null()) return duration_sum_;
            return float_mode_ ? Value(float_sum_) : Value(int_sum_);
        case AggregateFunction::Avg: {
            if (!duration_sum_.is_null()) {
                // The mean of durations is their sum divided by their count; a failed division
                // gives Null.
                auto mean = temporal_arithmetic(TemporalOp::Div, duration_sum_, Value(duration_count_));
                return mean && *mean ? **mean : Value();
            }
            // avg of no numbers is Null, whereas sum of none is the integer 0.
            return count_ == 0 ? Value() : Value(float_sum_ / static_cast<double>(count_));
        }
        case AggregateFunction::Min:
        case AggregateFunction::Max: return has_value_ ? value_ : Value();
        case AggregateFunction::Collect: return Value::list(collected_);
        // Fewer values than the divisor needs give 0, not NaN.
        case AggregateFunction::StDev:
            // Example: 2 and 4 leave squares 2, so the sample deviation is sqrt(2/1) ≈ 1.414 and
            // the population deviation is sqrt(2/2) = 1.
            return Value(count_ < 2 ? 0.0 : std::sqrt(squares_ / static_cast<double>(count_ - 1)));
        case AggregateFunction::StDevP:
            return Value(count_ < 1 ? 0.0 : std::sqrt(squares_ / static_cast<double>(count_)));
        case AggregateFunction::PercentileCont:
        case AggregateFunction::PercentileDisc: return percentile();
    }
    return Value();
}

}  // namespace korvane::exec
