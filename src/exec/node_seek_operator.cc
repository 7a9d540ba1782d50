#include "exec/node_seek_operator.h"

#include <algorithm>

#include "storage/read_view.h"

namespace korvane::exec {

bool NodeSeekOperator::wanted(NodeId id) const {
    const ReadView& view = context_.view;
    if (!view.has_node(id)) return false;
    switch (filter_.mode) {
        case LabelFilter::Mode::All: return true;
        case LabelFilter::Mode::Label: return view.node_has_label(id, filter_.label);
        case LabelFilter::Mode::Nothing: return false;
    }
    return false;
}

Result<bool> NodeSeekOperator::next(DataChunk& chunk) {
    if (!loaded_) {
        loaded_ = true;
        source_(context_, ids_);
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
    chunk.reset({LogicalType::Kind::Node});
    ValueVector& column = chunk.column(0);
    size_t count = 0;
    while (position_ < ids_.size() && count < kChunkCapacity) {
        const NodeId id{ids_[position_++]};
        if (!wanted(id)) continue;
        column.push_raw(id.value);
        ++count;
    }
    chunk.set_count(count);
    return count > 0;
}

void NodeSeekOperator::reset() {
    loaded_ = false;
    ids_.clear();
    position_ = 0;
}

}  // namespace korvane::exec
