#include "exec/edge_seek_operator.h"

#include <algorithm>

#include "storage/lpg_store.h"
#include "storage/tx_overlay.h"

namespace korvane::exec {

namespace {
constexpr size_t kPrefetchDistance = 16;  // candidates ahead
}  // namespace

// A visible edge's endpoints are visible too, unless the statement's writer deleted one (the
// check for remaining edges comes at the statement's end). With exact label bitmaps a label
// is a bit test instead of a read of the node.
void EdgeSeekOperator::load() {
    loaded_ = true;
    const ReadView& view = context_.view;
    if (source_) {
        source_(context_, ids_);
    } else {
        every_below_ = view.store().edge_slot_count();
        if (const TxOverlay* overlay = view.overlay()) {
            overlay->for_each_edge_entry([&](EdgeId id, const OverlayEdge&) {
                if (id.value >= every_below_) ids_.push_back(id.value);
            });
        }
    }
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    check_ends_ = view.overlay() && view.overlay()->has_node_deletions();
    members_ = from_.mode == LabelFilter::Mode::Label && view.labels_exact()
                   ? view.store().label_members(from_.label)
                   : nullptr;
}

bool EdgeSeekOperator::start_wanted(NodeId id) const {
    const ReadView& view = context_.view;
    if (members_) return members_->test(id.value);
    if (check_ends_ && !view.has_node(id)) return false;
    switch (from_.mode) {
        case LabelFilter::Mode::All: return true;
        case LabelFilter::Mode::Label: return view.node_has_label(id, from_.label);
        case LabelFilter::Mode::Nothing: return false;
    }
    return false;
}

Result<bool> EdgeSeekOperator::next(DataChunk& chunk) {
    if (!loaded_) load();
    chunk.reset({LogicalType::Kind::Node, LogicalType::Kind::Edge, LogicalType::Kind::Node});
    size_t count = 0;
    const LpgStore& store = context_.view.store();
    const uint64_t candidates = every_below_ + ids_.size();
    auto candidate = [&](uint64_t i) {
        return EdgeId{i < every_below_ ? i : ids_[i - every_below_]};
    };
    // With no edge changed in the overlay and the newest snapshot, the store's column holds
    // every visible edge's value, and a deleted edge has none: the value is tested before the
    // edge's slot is read.
    const bool direct = admits_ && context_.view.adjacency_exact();
    const PropertyColumn* column = direct ? store.edge_properties().column(test_key_) : nullptr;
    if (direct && !column) position_ = candidates;  // no edge holds the key
    while (position_ < candidates && count < kChunkCapacity) {
        // Index candidates are sparse among the edges: each slot is a cache miss, so ask early.
        if (!column && position_ + kPrefetchDistance < candidates) {
            __builtin_prefetch(store.edge_slot(candidate(position_ + kPrefetchDistance)));
        }
        const EdgeId id = candidate(position_++);
        if (column) {
            const Value* value = column->get(id.value);
            if (!value || !admits_(*value)) continue;
        }
        const EdgeSlot* edge = context_.view.edge(id);
        if (!edge || std::find(types_.begin(), types_.end(), edge->type_id) == types_.end()) {
            continue;
        }
        if (admits_ && !direct) {
            const Value* value = context_.view.edge_property(id, test_key_);
            if (!value || !admits_(*value)) continue;
        }
        const bool outgoing = direction_ == Direction::Outgoing;
        const NodeId start = outgoing ? edge->src : edge->dst;
        const NodeId end = outgoing ? edge->dst : edge->src;
        if (!start_wanted(start) || (check_ends_ && !context_.view.has_node(end))) continue;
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
    members_ = nullptr;
    every_below_ = 0;
    ids_.clear();
    position_ = 0;
}

}  // namespace korvane::exec
