#include "exec/edge_seek_operator.h"

#include <algorithm>

namespace korvane::exec {

bool EdgeSeekOperator::start_wanted(NodeId id) const {
    const ReadView& view = context_.view;
    if (!view.has_node(id)) return false;
    switch (from_.mode) {
        case LabelFilter::Mode::All: return true;
        case LabelFilter::Mode::Label: return view.node_has_label(id, from_.label);
        case LabelFilter::Mode::Nothing: return false;
    }
    return false;
}

Result<bool> EdgeSeekOperator::next(DataChunk& chunk) {
    if (!loaded_) {
        loaded_ = true;
        source_(context_, ids_);
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
    chunk.reset({LogicalType::Kind::Node, LogicalType::Kind::Edge, LogicalType::Kind::Node});
    size_t count = 0;
    while (position_ < ids_.size() && count < kChunkCapacity) {
        const EdgeId id{ids_[position_++]};
        const EdgeSlot* edge = context_.view.edge(id);
        if (!edge || std::find(types_.begin(), types_.end(), edge->type_id) == types_.end()) {
            continue;
        }
        const bool outgoing = direction_ == Direction::Outgoing;
        const NodeId start = outgoing ? edge->src : edge->dst;
        const NodeId end = outgoing ? edge->dst : edge->src;
        if (!start_wanted(start) || !context_.view.has_node(end)) continue;
        chunk.column(0).push_raw(start.value);
        chunk.column(1).push_raw(id.value);
        chunk.column(2).push_raw(end.value);
        ++count;
    }
    chunk.set_count(count);
    return count > 0;
}

void EdgeSeekOperator::reset() {
    loaded_ = false;
    ids_.clear();
    position_ = 0;
}

}  // namespace korvane::exec
