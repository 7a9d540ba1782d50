#include "exec/aggregate_state.h"

#include "exec/key_encoder.h"
#include "exec/value_ops.h"

#include <cmath>

namespace korvane::exec {

namespace {

bool numeric(AggregateFunction function) {
    return function == AggregateFunction::Sum || function == AggregateFunction::Avg ||
           function == AggregateFunction::StDev || function == AggregateFunction::StDevP;
}

std::string_view name_of(AggregateFunction function) {
    switch (function) {
        case AggregateFunction::Sum: return "sum";
        case AggregateFunction::Avg: return "avg";
        case AggregateFunction::StDev: return "stDev";
        default: return "stDevP";
    }
}

double as_double(const Value& value) {
    return value.is_int() ? static_cast<double>(value.int_unchecked()) : value.float_unchecked();
}

}  // namespace

Status AggregateState::update(const Value& value) {
    if (function_ == AggregateFunction::CountRows) {
        ++count_;
        return {};
    }
    if (value.is_null()) return {};
    if (numeric(function_) && !value.is_number()) {
        return fail(Error::type_mismatch("numbers for " + std::string(name_of(function_)) + "()",
                                         std::string(kind_name(value.kind()))));
    }
    if (distinct_) {
        std::string key;
        append_key(key, value);
        if (!seen_.insert(std::move(key)).second) return {};
    }
    switch (function_) {
        case AggregateFunction::CountNonNull: ++count_; return {};
        case AggregateFunction::Sum:
            if (value.is_int() && !float_mode_) {
                int_sum_ = static_cast<int64_t>(static_cast<uint64_t>(int_sum_) +
                                                static_cast<uint64_t>(value.int_unchecked()));
            } else if (value.is_number()) {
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
            const double delta = x - mean_;
            mean_ += delta / static_cast<double>(count_);
            squares_ += delta * (x - mean_);
            return {};
        }
        case AggregateFunction::Min:
        case AggregateFunction::Max:
            if (!has_value_) {
                value_ = value;
                has_value_ = true;
            } else if (function_ == AggregateFunction::Min ? orders_before(value, value_)
                                                           : orders_before(value_, value)) {
                value_ = value;
            }
            return {};
        case AggregateFunction::Collect: collected_.push_back(value); return {};
        default: return {};
    }
}

Value AggregateState::finalize() const {
    switch (function_) {
        case AggregateFunction::CountRows:
        case AggregateFunction::CountNonNull: return Value(count_);
        case AggregateFunction::Sum: return float_mode_ ? Value(float_sum_) : Value(int_sum_);
        case AggregateFunction::Avg:
            return count_ == 0 ? Value() : Value(float_sum_ / static_cast<double>(count_));
        case AggregateFunction::Min:
        case AggregateFunction::Max: return has_value_ ? value_ : Value();
        case AggregateFunction::Collect: return Value::list(collected_);
        // Fewer values than the divisor needs give 0, not NaN.
        case AggregateFunction::StDev:
            return Value(count_ < 2 ? 0.0 : std::sqrt(squares_ / static_cast<double>(count_ - 1)));
        case AggregateFunction::StDevP:
            return Value(count_ < 1 ? 0.0 : std::sqrt(squares_ / static_cast<double>(count_)));
    }
    return Value();
}

}  // namespace korvane::exec
