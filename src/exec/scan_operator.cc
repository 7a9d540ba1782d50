/*
 * Produces the ids of the nodes a snapshot sees as chunks of one unboxed node column. The first
 * next call decides the source in load. With an exact label bitmap, members are decoded from it
 * word by word. Otherwise the ids are collected into ids_ once and sliced into chunks by
 * position_. reset clears both cursors, so the next run loads again.
 */
#include "exec/scan_operator.h"

#include <algorithm>
#include <bit>

#include "storage/read_view.h"

namespace korvane::exec {

// All mode and an inexact label both copy every id into ids_. Nothing leaves ids_ empty and
// bitmap_ null, so next returns false at once.
void ScanOperator::load() {
    loaded_ = true;
    const ReadView& view = context_.view;
    auto add = [this](NodeId id) { ids_.push_back(id); };
    switch (filter_.mode) {
        case LabelFilter::Mode::All: view.for_each_node(add); return;
        case LabelFilter::Mode::Label:
            if (view.labels_exact()) {
                // Only a pointer is kept; members are decoded lazily, so a large label never
                // materialises an id vector.
                bitmap_ = view.store().label_members(filter_.label);
                next_word_ = 0;
                bits_ = 0;
            } else {
                view.for_each_node_with_label(filter_.label, add);
            }
            return;
        case LabelFilter::Mode::Nothing: return;
    }
}

// The cursor is the pair next_word_ and bits_, so a later call resumes mid-word exactly where this
// one stopped.
size_t ScanOperator::fill_from_bitmap(ValueVector& column) {
    size_t count = 0;
    const size_t words = bitmap_->word_count();
    while (count < kChunkCapacity) {
        if (bits_ == 0) {
            if (next_word_ >= words) break;
            bits_ = bitmap_->word(next_word_++);
            continue;
        }
        // bits_ always belongs to word next_word_ - 1. For example, after loading word 2
        // next_word_ is 3, so the base is 128, and bits 0b1010 yield ids 129 and 131.
        const uint64_t base = uint64_t{next_word_ - 1} << 6;
        column.push_raw(base | std::countr_zero(bits_));
        // Clears the lowest set bit just emitted, so countr_zero finds the next member.
        bits_ &= bits_ - 1;
        ++count;
    }
    return count;
}

Result<bool> ScanOperator::next(DataChunk& chunk) {
    if (!loaded_) load();
    // A bitmap run ends when a call fills nothing, which returns false on an empty chunk.
    if (bitmap_) {
        chunk.reset({LogicalType::Kind::Node});
        const size_t count = fill_from_bitmap(chunk.column(0));
        chunk.set_count(count);
        return count > 0;
    }
    // Each call copies up to kChunkCapacity ids starting at position_, then advances it.
    if (position_ >= ids_.size()) return false;
    chunk.reset({LogicalType::Kind::Node});
    const size_t end = std::min(ids_.size(), position_ + kChunkCapacity);
    ValueVector& column = chunk.column(0);
    for (size_t i = position_; i < end; ++i) column.push_raw(ids_[i].value);
    chunk.set_count(end - position_);
    position_ = end;
    return true;
}

void ScanOperator::reset() {
    ids_.clear();
    loaded_ = false;
    bitmap_ = nullptr;
    next_word_ = 0;
    bits_ = 0;
    position_ = 0;
}

}  // namespace korvane::exec
