#include "exec/aggregate_state.h"

#include "exec/key_encoder.h"
#include "exec/value_ops.h"

namespace korvane::exec {

void AggregateState::update(const Value& value) {
    if (function_ == AggregateFunction::CountRows) {
        ++count_;
        return;
    }
    if (value.is_null()) return;
    if (distinct_) {
        std::string key;
        append_key(key, value);
        if (!seen_.insert(std::move(key)).second) return;
    }
    switch (function_) {
        case AggregateFunction::CountNonNull: ++count_; return;
        case AggregateFunction::Sum:
            if (value.is_int() && !float_mode_) {
                int_sum_ = static_cast<int64_t>(static_cast<uint64_t>(int_sum_) +
                                                static_cast<uint64_t>(value.int_unchecked()));
            } else if (value.is_number()) {
                if (!float_mode_) float_sum_ = static_cast<double>(int_sum_);
                float_mode_ = true;
                float_sum_ += value.is_int() ? static_cast<double>(value.int_unchecked())
                                             : value.float_unchecked();
            }
            return;
        case AggregateFunction::Avg:
            if (!value.is_number()) return;
            float_sum_ += value.is_int() ? static_cast<double>(value.int_unchecked())
                                         : value.float_unchecked();
            ++count_;
            return;
        case AggregateFunction::Min:
        case AggregateFunction::Max:
            if (!has_value_) {
                value_ = value;
                has_value_ = true;
            } else if (function_ == AggregateFunction::Min ? orders_before(value, value_)
                                                           : orders_before(value_, value)) {
                value_ = value;
            }
            return;
        case AggregateFunction::Collect: collected_.push_back(value); return;
        default: return;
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
    }
    return Value();
}

}  // namespace korvane::exec
