/*
 * Hash equi-join. On the first next() call it pulls one probe chunk, then reads the whole build
 * side. It keeps each build chunk and, for each build row with a usable key, a RowRef linked into
 * a per-key chain whose head and tail live in table_. Each call then fills an output chunk of up
 * to kChunkCapacity rows by walking the current probe row's chain. probe_index_, match_ and
 * row_started_ carry a partly emitted chain over to the next call, and reset() clears all of it so
 * the build runs again.
 */
#include "exec/hash_join_operator.h"

#include "exec/chunk_memory.h"
#include "exec/key_encoder.h"

namespace korvane::exec {

bool HashJoinOperator::encode_key(const DataChunk& chunk, size_t row,
                                  const std::vector<size_t>& keys, std::string& key) const {
    key.clear();
    for (size_t column : keys) {
        // An out-of-range column or row makes the key unusable, just like a non-matching null.
        if (column >= chunk.column_count()) return false;
        const ValueVector& vector = chunk.column(column);
        if (row >= vector.size()) return false;
        if (vector.is_null(row) && !null_keys_match_) return false;
        append_key(key, vector, row);
    }
    return true;
}

Status HashJoinOperator::build() {
    DataChunk chunk;
    while (true) {
        auto more = build_->next(chunk);
        if (!more) return fail(more.error());
        if (!*more) break;
        // Each kept row: its values, a reference and, at most, a table entry with its key.
        if (auto ok = reserve_chunk_memory(chunk); !ok) return ok;
        // index is the position this chunk will hold in build_chunks_ once it is pushed below.
        const auto index = static_cast<uint32_t>(build_chunks_.size());
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const size_t row = chunk.row(i);
            if (!encode_key(chunk, row, build_keys_, key_)) continue;
            const auto ref = static_cast<uint32_t>(refs_.size());
            refs_.push_back({index, static_cast<uint32_t>(row), kNone});
            // A new key starts a chain of one; a known key links the ref after its tail. Example:
            // three rows with key k give refs 0→1→2, with head 0 and tail 2.
            auto [it, fresh] = table_.try_emplace(key_, Chain{ref, ref});
            // Memory charged per row: one RowRef, plus the key bytes and the map entry when the
            // key is new.
            const uint64_t kept = sizeof(RowRef) + (fresh ? key_.size() + sizeof(*it) : 0);
            if (auto ok = reserve_query_memory(kept); !ok) return ok;
            if (!fresh) {
                refs_[it->second.tail].next = ref;
                it->second.tail = ref;
            }
        }
        build_chunks_.push_back(std::move(chunk));
        // The moved-from chunk is replaced with a fresh one before the next read.
        chunk = DataChunk();
    }
    built_ = true;
    return {};
}

void HashJoinOperator::find_matches() {
    match_ = kNone;
    const size_t row = probe_chunk_.row(probe_index_);
    // An unusable probe key leaves match_ at kNone, which the caller treats as no match.
    if (!encode_key(probe_chunk_, row, probe_keys_, key_)) return;
    auto it = table_.find(key_);
    if (it != table_.end()) match_ = it->second.head;
}

void HashJoinOperator::emit(DataChunk& out, size_t probe_row, const RowRef* match) {
    const size_t probe_columns = probe_chunk_.column_count();
    for (size_t c = 0; c < probe_columns && c < out.column_count(); ++c) {
        out.column(c).push_from(probe_chunk_.column(c), probe_row);
    }
    for (size_t b = 0; b < build_output_.size(); ++b) {
        const size_t target = probe_columns + b;
        if (target >= out.column_count()) break;
        if (match) {
            out.column(target).push_from(build_chunks_[match->chunk].column(build_output_[b]),
                                         match->row);
        } else {
            out.column(target).push_null();
        }
    }
    out.set_count(out.count() + 1);
}

Result<bool> HashJoinOperator::next(DataChunk& chunk) {
    if (!built_) {
        // The probe side starts first: the clauses below it (updates among them, which make
        // all their changes on their first call) are done before the build side reads.
        auto more = probe_->next(probe_chunk_);
        if (!more) return fail(more.error());
        probe_done_ = !*more;
        have_probe_ = *more;
        probe_index_ = 0;
        row_started_ = false;
        if (auto ok = build(); !ok) return fail(ok.error());
    }
    chunk.reset(output_types_);
    while (chunk.count() < kChunkCapacity) {
        // When the current probe chunk is used up, fetch the next one, or stop filling once the
        // probe side has ended.
        if (!have_probe_ || probe_index_ >= probe_chunk_.row_count()) {
            if (probe_done_) break;
            auto more = probe_->next(probe_chunk_);
            if (!more) return fail(more.error());
            if (!*more) {
                probe_done_ = true;
                break;
            }
            have_probe_ = true;
            probe_index_ = 0;
            row_started_ = false;
            continue;
        }
        const size_t row = probe_chunk_.row(probe_index_);
        if (!row_started_) {
            find_matches();
            row_started_ = true;
            // No match: a left join emits one row padded with nulls, and an inner join skips the
            // row.
            if (match_ == kNone) {
                if (left_join_) emit(chunk, row, nullptr);
                ++probe_index_;
                row_started_ = false;
                continue;
            }
        }
        const RowRef& ref = refs_[match_];
        emit(chunk, row, &ref);
        // When the chain ends, the next probe row starts. Otherwise this loop continues the chain,
        // or the next call does if the chunk is full.
        match_ = ref.next;
        if (match_ == kNone) {
            ++probe_index_;
            row_started_ = false;
        }
    }
    // The loop stops early only when the probe side is done, so false means no rows remain.
    return chunk.count() > 0;
}

void HashJoinOperator::reset() {
    probe_->reset();
    build_->reset();
    built_ = false;
    build_chunks_.clear();
    refs_.clear();
    table_.clear();
    // After reset, the next call again pulls a probe chunk first and then rebuilds.
    probe_chunk_.clear();
    have_probe_ = false;
    probe_done_ = false;
    probe_index_ = 0;
    match_ = kNone;
    row_started_ = false;
}

}  // namespace korvane::exec
