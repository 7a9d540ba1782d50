/*
 * Builds every group on the first call to next. consume reads each input chunk, evaluates the
 * group expressions and each aggregate's argument once per chunk, then finds each row's group
 * through group_of and feeds that group's AggregateStates. Groups sit in groups_ in order of first
 * appearance and are found through one of three indexes: int_index_ or text_index_ for a single
 * integer or text key, and index_ for an encoded key otherwise. Memory for new groups is reserved
 * after each chunk. next then emits up to kChunkCapacity groups per call, starting from emitted_,
 * and reset clears all of it for a fresh run.
 */
#include "exec/aggregate_operator.h"

#include <cmath>

#include "common/query_memory.h"
#include "exec/error_position.h"
#include "exec/key_encoder.h"

namespace korvane::exec {

// Makes one AggregateState per aggregate, in the order of aggregates_, so states[a] always pairs
// with aggregates_[a] in consume and next.
AggregateOperator::Group AggregateOperator::fresh_group(std::vector<Value> keys) const {
    Group group{std::move(keys), {}};
    group.states.reserve(aggregates_.size());
    for (const auto& spec : aggregates_) group.states.emplace_back(spec.function, spec.distinct);
    return group;
}

namespace {

// Count of the live rows of the chunk that are non-null in `column`.
int64_t non_null_rows(const DataChunk& chunk, const ValueVector& column) {
    int64_t count = 0;
    // Goes through chunk.row(i), as the other loops here do, so only the chunk's live rows are
    // tested.
    for (size_t i = 0; i < chunk.row_count(); ++i) count += !column.is_null(chunk.row(i));
    return count;
}

// The input column a count of non-null values reads directly, if it is one.
const ValueVector* counted_column(const AggregateSpec& spec, const DataChunk& chunk) {
    // Only a plain, non-distinct count whose argument is a bare column qualifies. A distinct count
    // must see each value to drop repeats, and any other argument must be evaluated.
    if (spec.function != AggregateFunction::CountNonNull || spec.distinct || !spec.argument) {
        return nullptr;
    }
    const PhysicalExpr& argument = *spec.argument;
    // An out-of-range column index falls back to evaluation instead of reading past the chunk's
    // columns.
    if (argument.kind != ExprKind::Column || argument.column >= chunk.column_count()) return nullptr;
    return &chunk.column(argument.column);
}

// Whether two arguments read the same input column, or the same property of it.
bool same_reading(const PhysicalExpr& a, const PhysicalExpr& b) {
    // Two property reads match only when the key id, the key name and the single child they read
    // from all match, recursively. Any other expression kind never matches, so it is evaluated on
    // its own.
    if (a.kind != b.kind) return false;
    if (a.kind == ExprKind::Column) return a.column == b.column;
    if (a.kind != ExprKind::Property || a.children.size() != 1 || b.children.size() != 1) {
        return false;
    }
    return a.key == b.key && a.key_name == b.key_name && same_reading(a.children[0], b.children[0]);
}

// For each aggregate, the first one whose argument reads the same values (itself when none),
// so that avg(n.age), min(n.age) and max(n.age) evaluate n.age once per chunk.
std::vector<size_t> shared_arguments(const std::vector<AggregateSpec>& aggregates) {
    std::vector<size_t> shared(aggregates.size());
    for (size_t a = 0; a < aggregates.size(); ++a) {
        shared[a] = a;
        // Requiring shared[b] == b points each aggregate at the first one that evaluates, never at
        // another sharer. Example: avg(n.age), min(n.age), count(n.age) gives [0, 0, 0]. With x a
        // column, count(x), avg(x) gives [0, 1], because count(x) may read x directly and leave
        // its inputs empty.
        if (!aggregates[a].argument) continue;
        for (size_t b = 0; b < a; ++b) {
            // A count of non-null values may read its column directly, evaluating nothing.
            if (aggregates[b].argument && shared[b] == b &&
                aggregates[b].function != AggregateFunction::CountNonNull &&
                same_reading(*aggregates[a].argument, *aggregates[b].argument)) {
                shared[a] = b;
                break;
            }
        }
    }
    return shared;
}

// Texts live apart from their rows: a single text key's bytes are asked for this many rows
// ahead, so hashing them does not wait on memory.
constexpr size_t kKeyPrefetchDistance = 8;

void prefetch_text_key(const std::vector<std::vector<const Value*>>& keys, size_t row) {
    // Prefetches only with exactly one group expression, and the bound check lets the caller ask
    // for rows past the chunk's last one.
    if (keys.size() != 1 || row >= keys[0].size()) return;
    const Value* key = keys[0][row];
    if (key && key->is_string()) __builtin_prefetch(key->shared_text_unchecked().data());
}

}  // namespace

Status AggregateOperator::consume_ungrouped() {
    // The single group exists before any input is read, so an empty input still yields one row:
    // counts 0, sum 0, avg null.
    groups_.push_back(fresh_group({}));
    std::vector<AggregateState>& states = groups_.front().states;
    DataChunk chunk;
    std::vector<Cell> inputs;
    // Stands in for a missing cell, so that update sees Null and skips it.
    const Value null;
    while (true) {
        auto more = input_->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        for (size_t a = 0; a < aggregates_.size(); ++a) {
            const AggregateSpec& spec = aggregates_[a];
            if (!spec.argument) {
                // count(*) adds the whole chunk's row count without reading any value.
                states[a].count_rows(static_cast<int64_t>(chunk.row_count()));
                continue;
            }
            if (const ValueVector* column = counted_column(spec, chunk)) {
                states[a].count_rows(non_null_rows(chunk, *column));
                continue;
            }
            // Unlike consume, each aggregate evaluates its own argument here. An evaluation error
            // is returned as it is, while an update error is positioned at the call's span.
            if (auto ok = evaluator_.evaluate(*spec.argument, chunk, inputs); !ok) return ok;
            for (const Cell& cell : inputs) {
                if (auto ok = states[a].update(cell.value_or(null)); !ok) {
                    return fail(positioned(std::move(ok.error()), spec.span));
                }
            }
        }
    }
    // Set only once the whole input has been read; an error returns before it and leaves it false.
    consumed_ = true;
    return {};
}

size_t AggregateOperator::group_of_single(const Value& key) {
    // fresh is the index the new group will take, read before push_back adds it.
    const size_t fresh = groups_.size();
    if (key.is_string()) {
        auto it = text_index_.find(key.text_unchecked());
        if (it != text_index_.end()) return it->second;
        // The index entry views the key stored in the new group, not the caller's key, which is
        // only borrowed for this row.
        groups_.push_back(fresh_group({key}));
        text_index_.emplace(groups_.back().keys[0].text_unchecked(), fresh);
        return fresh;
    }
    // try_emplace looks up and inserts in one probe; only a newly inserted key gets a group, at
    // the index it stored.
    auto [it, inserted] = int_index_.try_emplace(key.int_unchecked(), fresh);
    if (inserted) groups_.push_back(fresh_group({key}));
    return it->second;
}

size_t AggregateOperator::group_of(const std::vector<std::vector<const Value*>>& keys, size_t i,
                                   std::string& scratch) {
    static const Value null;
    auto key = [&](size_t k) -> const Value& { return keys[k][i] ? *keys[k][i] : null; };
    // A lone text or integer key skips encoding. Each kind always goes to the same index, so equal
    // keys always meet.
    if (keys.size() == 1 && (key(0).is_string() || key(0).is_int())) return group_of_single(key(0));
    if (keys.size() == 1 && key(0).is_float()) {
        // 1.0 groups with 1 (value_semantics.h), which the single-key path keys by integer.
        const double d = key(0).float_unchecked();
        // Example: 3.0 passes because 3.0 == trunc(3.0), and it joins the group of 3; 3.5 does not
        // and is encoded. The magnitude bound keeps the cast within int64_t range.
        if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
            return group_of_single(Value(static_cast<int64_t>(d)));
        }
    }
    // Every other key, including null and any multi-column key, is encoded into scratch, which is
    // reused across rows. group_key_value is applied both to the encoded key and to the values
    // stored in the group.
    scratch.clear();
    for (size_t k = 0; k < keys.size(); ++k) append_key(scratch, group_key_value(key(k)));
    auto [it, fresh] = index_.try_emplace(scratch, groups_.size());
    if (fresh) {
        std::vector<Value> values;
        for (size_t k = 0; k < keys.size(); ++k) values.push_back(group_key_value(key(k)));
        groups_.push_back(fresh_group(std::move(values)));
    }
    return it->second;
}

// The groups made since `before`: their keys, states and index entries.
Status AggregateOperator::reserve_new_groups(size_t before) const {
    uint64_t bytes = 0;
    for (size_t g = before; g < groups_.size(); ++g) {
        // Per group: the Group itself, an index entry counted as two words, and its states. Each
        // key is counted twice, approximating its copy in the group and in the index.
        bytes += sizeof(Group) + 2 * sizeof(size_t) +
                 groups_[g].states.size() * sizeof(AggregateState);
        for (const Value& key : groups_[g].keys) bytes += 2 * approximate_size(key);
    }
    return reserve_query_memory(bytes);
}

Status AggregateOperator::consume() {
    if (group_by_.empty()) return consume_ungrouped();
    DataChunk chunk;
    std::vector<std::vector<Cell>> key_cells(group_by_.size());
    std::vector<std::vector<const Value*>> keys(group_by_.size());
    std::vector<std::vector<Cell>> inputs(aggregates_.size());
    std::vector<const ValueVector*> counted(aggregates_.size());
    // Computed once per run, since it depends only on aggregates_.
    const std::vector<size_t> shared = shared_arguments(aggregates_);
    std::string scratch;
    const Value null;
    while (true) {
        auto more = input_->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        // Keys are evaluated for the whole chunk before any row is grouped; keys[k][i] points at
        // row i's value and is null when the value is missing.
        for (size_t k = 0; k < group_by_.size(); ++k) {
            auto ok = evaluator_.evaluate_refs(group_by_[k], chunk, key_cells[k], keys[k]);
            if (!ok) return ok;
        }
        for (size_t a = 0; a < aggregates_.size(); ++a) {
            counted[a] = counted_column(aggregates_[a], chunk);
            // Skips count(*), counts read straight from a column, and aggregates whose argument an
            // earlier one already evaluated. inputs[a] is never read for these.
            if (!aggregates_[a].argument || counted[a] || shared[a] != a) continue;
            if (auto ok = evaluator_.evaluate(*aggregates_[a].argument, chunk, inputs[a]); !ok) {
                return ok;
            }
        }
        const size_t groups_before = groups_.size();
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            // Asks for the key text of the row kKeyPrefetchDistance ahead, so it is already in
            // cache when that row is hashed.
            prefetch_text_key(keys, i + kKeyPrefetchDistance);
            // groups_ may grow inside group_of, so the reference is taken after it returns and is
            // used only for this row.
            Group& group = groups_[group_of(keys, i, scratch)];
            for (size_t a = 0; a < aggregates_.size(); ++a) {
                if (!aggregates_[a].argument) {
                    group.states[a].count_row();
                } else if (counted[a]) {
                    // Adds 1 when this row's value is non-null and 0 otherwise.
                    group.states[a].count_rows(!counted[a]->is_null(chunk.row(i)));
                } else {
                    // Reads the cells evaluated by the first aggregate with the same argument.
                    const Cell& cell = inputs[shared[a]][i];
                    if (auto ok = group.states[a].update(cell ? *cell : null); !ok) {
                        return fail(positioned(std::move(ok.error()), aggregates_[a].span));
                    }
                }
            }
        }
        // The groups this chunk created are charged once the chunk is processed; a refusal ends
        // the run with its error.
        if (auto ok = reserve_new_groups(groups_before); !ok) return ok;
    }
    consumed_ = true;
    return {};
}

Result<bool> AggregateOperator::next(DataChunk& chunk) {
    if (!consumed_) {
        // The whole input is consumed on the first call.
        if (auto ok = consume(); !ok) return fail(ok.error());
    }
    if (emitted_ >= groups_.size()) return false;
    chunk.reset(output_types_);
    const size_t start = emitted_;
    // At most kChunkCapacity groups per call; emitted_ carries the position across calls.
    const size_t end = std::min(groups_.size(), emitted_ + kChunkCapacity);
    for (; emitted_ < end; ++emitted_) {
        const Group& group = groups_[emitted_];
        size_t column = 0;
        // Key columns come first, then one finalized column per aggregate, in the layout of
        // output_types_.
        for (const auto& key : group.keys) chunk.column(column++).push_value(key);
        for (const auto& state : group.states) chunk.column(column++).push_value(state.finalize());
    }
    chunk.set_count(end - start);
    return true;
}

void AggregateOperator::reset() {
    // The indexes are cleared along with groups_, because their entries are positions in it and
    // text keys view its values.
    input_->reset();
    consumed_ = false;
    groups_.clear();
    index_.clear();
    text_index_.clear();
    int_index_.clear();
    emitted_ = 0;
}

}  // namespace korvane::exec
