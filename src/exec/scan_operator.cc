#include "exec/scan_operator.h"

#include <algorithm>

#include "storage/read_view.h"

namespace korvane::exec {

Result<bool> ScanOperator::next(DataChunk& chunk) {
    if (!loaded_) {
        loaded_ = true;
        auto add = [this](NodeId id) { ids_.push_back(id); };
        if (filter_.mode == LabelFilter::Mode::All) context_.view.for_each_node(add);
        if (filter_.mode == LabelFilter::Mode::Label) {
            context_.view.for_each_node_with_label(filter_.label, add);
        }
    }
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
    position_ = 0;
}

}  // namespace korvane::exec
