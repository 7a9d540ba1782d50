/*
 * Implements ORDER BY, optionally bounded to a top-k budget. consume drains the input and
 * evaluates the key expressions per chunk. It copies each row's keys, column values and arrival
 * sequence into a Row. A bounded sort keeps a max-heap of at most budget_ rows, while an unbounded
 * one keeps every row and charges query memory. After sorting, next pages the rows out in chunks
 * of kChunkCapacity.
 */
#include "exec/sort_operator.h"

#include <algorithm>

#include "common/query_memory.h"

namespace korvane::exec {

// Two ints compare directly. Nulls sort after every other value in ascending order, and descending
// negation puts them first. Any other pair goes to compare_for_sort.
inline int SortOperator::key_order(size_t k, const Value& x, const Value& y) const {
    int order = 0;
    if (x.is_int() && y.is_int()) {
        order = (x.int_unchecked() > y.int_unchecked()) - (x.int_unchecked() < y.int_unchecked());
    } else if (x.is_null() || y.is_null()) {
        order = x.is_null() == y.is_null() ? 0 : (x.is_null() ? 1 : -1);
    } else {
        order = compare_for_sort(x, y);
    }
    return keys_[k].descending ? -order : order;
}

bool SortOperator::before(const Row& a, const Row& b) const {
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (int order = key_order(k, a.keys[k], b.keys[k]); order != 0) return order < 0;
    }
    // Equal keys fall back to arrival order, which makes the order total and stable.
    return a.sequence < b.sequence;
}

// Equal keys return false, because the arriving row came later and would sort after the kept one.
inline bool SortOperator::arriving_before(const std::vector<std::vector<const Value*>>& keys, size_t i,
                                   const Row& kept) const {
    for (size_t k = 0; k < keys_.size(); ++k) {
        const Value* key = keys[k][i];
        if (int order = key_order(k, key ? *key : null_, kept.keys[k]); order != 0) {
            return order < 0;
        }
    }
    return false;
}

Status SortOperator::consume() {
    DataChunk chunk;
    std::vector<std::vector<Cell>> key_cells(keys_.size());
    std::vector<std::vector<const Value*>> key_refs(keys_.size());
    uint64_t sequence = 0;
    auto heap_order = [this](const Row& a, const Row& b) { return before(a, b); };
    Row candidate;
    while (true) {
        auto more = input_->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        for (size_t k = 0; k < keys_.size(); ++k) {
            auto ok = evaluator_.evaluate_refs(keys_[k].expression, chunk, key_cells[k],
                                               key_refs[k]);
            if (!ok) return ok;
        }
        // A budget turns the sort into a top-k, where only the best budget_ rows survive.
        const bool bounded = budget_.has_value();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const uint64_t arrival = sequence++;
            if (bounded && rows_.size() >= *budget_) {
                // rows_ is a max-heap on output order: its front is the worst row kept.
                if (*budget_ == 0 || !arriving_before(key_refs, i, rows_.front())) continue;
                // The worst kept row is evicted to make room for the better arriving one.
                std::pop_heap(rows_.begin(), rows_.end(), heap_order);
                rows_.pop_back();
            }
            candidate.keys.clear();
            for (const auto& refs : key_refs) candidate.keys.push_back(refs[i] ? *refs[i] : Value());
            candidate.sequence = arrival;
            const size_t row = chunk.row(i);
            candidate.values.clear();
            for (size_t c = 0; c < chunk.column_count(); ++c) {
                candidate.values.push_back(chunk.column(c).get_value(row).value_or(Value()));
            }
            // A bounded sort keeps at most its budget of rows; only an unbounded one grows.
            if (!bounded) {
                uint64_t bytes = sizeof(Row);
                for (const Value& v : candidate.keys) bytes += approximate_size(v);
                for (const Value& v : candidate.values) bytes += approximate_size(v);
                if (auto ok = reserve_query_memory(bytes); !ok) return ok;
            }
            rows_.push_back(candidate);
            if (bounded) std::push_heap(rows_.begin(), rows_.end(), heap_order);
        }
    }
    if (budget_) {
        // sort_heap leaves the heap ascending under before, which is output order.
        std::sort_heap(rows_.begin(), rows_.end(), heap_order);
    } else {
        std::stable_sort(rows_.begin(), rows_.end(), heap_order);
    }
    sorted_ = true;
    return {};
}

Result<bool> SortOperator::next(DataChunk& chunk) {
    if (!sorted_) {
        if (auto ok = consume(); !ok) return fail(ok.error());
    }
    if (position_ >= rows_.size()) return false;
    chunk.reset(output_types_);
    const size_t end = std::min(rows_.size(), position_ + kChunkCapacity);
    for (size_t r = position_; r < end; ++r) {
        const auto& values = rows_[r].values;
        // Both bounds guard against rows with fewer values than output columns.
        for (size_t c = 0; c < chunk.column_count() && c < values.size(); ++c) {
            chunk.column(c).push_value(values[c]);
        }
    }
    chunk.set_count(end - position_);
    position_ = end;
    return true;
}

void SortOperator::reset() {
    input_->reset();
    sorted_ = false;
    rows_.clear();
    position_ = 0;
}

}  // namespace korvane::exec
