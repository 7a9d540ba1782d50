/*
 * Counts the distinct label ids carried by the nodes and labels that installed records add, looked
 * up by their text in the store.
 */
#include "engine/label_usage.h"

namespace korvane {

void LabelUsage::note(const wal::WalRecord& record, const LpgStore& store) {
    auto note_text = [&](const SharedText& label) {
        // Labels missing from the store's dictionary are skipped.
        if (auto id = store.find_label(label.view())) note_label(*id);
    };
    if (const auto* create = std::get_if<wal::CreateNode>(&record)) {
        for (const auto& label : create->labels) note_text(label);
    } else if (const auto* add = std::get_if<wal::AddLabel>(&record)) {
        note_text(add->label);
    }
}

void LabelUsage::note_label(uint32_t label_id) {
    // The bitmap grows on demand, so any id is accepted, and noting an id again leaves the count
    // unchanged.
    if (label_id >= used_.size()) used_.resize(label_id + 1, false);
    if (!used_[label_id]) {
        used_[label_id] = true;
        ++count_;
    }
}

}  // namespace korvane
