#include "exec/aggregate_operator.h"

#include "exec/key_encoder.h"

namespace korvane::exec {

AggregateOperator::Group AggregateOperator::fresh_group(std::vector<Value> keys) const {
    Group group{std::move(keys), {}};
    group.states.reserve(aggregates_.size());
    for (const auto& spec : aggregates_) group.states.emplace_back(spec.function, spec.distinct);
    return group;
}

Status AggregateOperator::consume() {
    DataChunk chunk;
    std::vector<std::vector<Cell>> keys(group_by_.size());
    std::vector<std::vector<Cell>> inputs(aggregates_.size());
    std::string key;
    const Value null;
    while (true) {
        auto more = input_->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        for (size_t k = 0; k < group_by_.size(); ++k) {
            if (auto ok = evaluator_.evaluate(group_by_[k], chunk, keys[k]); !ok) return ok;
        }
        for (size_t a = 0; a < aggregates_.size(); ++a) {
            if (!aggregates_[a].argument) continue;
            if (auto ok = evaluator_.evaluate(*aggregates_[a].argument, chunk, inputs[a]); !ok) {
                return ok;
            }
        }
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            key.clear();
            for (const auto& column : keys) append_key(key, group_key_value(column[i].value_or(null)));
            auto [it, fresh] = index_.try_emplace(key, groups_.size());
            if (fresh) {
                std::vector<Value> values;
                for (const auto& column : keys) values.push_back(group_key_value(column[i].value_or(null)));
                groups_.push_back(fresh_group(std::move(values)));
            }
            Group& group = groups_[it->second];
            for (size_t a = 0; a < aggregates_.size(); ++a) {
                if (!aggregates_[a].argument) {
                    group.states[a].count_row();
                } else {
                    group.states[a].update(inputs[a][i].value_or(null));
                }
            }
        }
    }
    if (groups_.empty() && group_by_.empty()) groups_.push_back(fresh_group({}));
    consumed_ = true;
    return {};
}

Result<bool> AggregateOperator::next(DataChunk& chunk) {
    if (!consumed_) {
        if (auto ok = consume(); !ok) return fail(ok.error());
    }
    if (emitted_ >= groups_.size()) return false;
    chunk.reset(output_types_);
    const size_t start = emitted_;
    const size_t end = std::min(groups_.size(), emitted_ + kChunkCapacity);
    for (; emitted_ < end; ++emitted_) {
        const Group& group = groups_[emitted_];
        size_t column = 0;
        for (const auto& key : group.keys) chunk.column(column++).push_value(key);
        for (const auto& state : group.states) chunk.column(column++).push_value(state.finalize());
    }
    chunk.set_count(end - start);
    return true;
}

void AggregateOperator::reset() {
    input_->reset();
    consumed_ = false;
    groups_.clear();
    index_.clear();
    emitted_ = 0;
}

}  // namespace korvane::exec
