// ScanOperator: the identifiers of every node (or every node with one label) that the
// snapshot sees, in ascending id order, 2,048 to a chunk, written unboxed.
#pragma once

#include <optional>
#include <vector>

#include "common/ids.h"
#include "exec/physical_operator.h"

namespace korvane {
class NodeBitmap;
}

namespace korvane::exec {

// Which nodes a scan yields: all, those with one label id, or none (a label no node carries).
struct LabelFilter {
    enum class Mode : uint8_t { All, Label, Nothing };
    Mode mode = Mode::All;
    uint32_t label = 0;
};

class ScanOperator final : public PhysicalOperator {
public:
    ScanOperator(const ExecContext& context, LabelFilter filter)
        : context_(context), filter_(filter) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Scan"; }

private:
    // Decides, on the first call, how this run finds its nodes.
    void load();
    // Appends up to a chunk of members of bitmap_ from the cursor; returns how many.
    size_t fill_from_bitmap(ValueVector& column);

    const ExecContext& context_;
    LabelFilter filter_;
    bool loaded_ = false;
    // When the label bitmap is exact at the first call, members are read from it chunk by
    // chunk (the store does not change while the statement runs). Otherwise the identifiers
    // are taken once per run, so nodes created by the running statement are not seen.
    const NodeBitmap* bitmap_ = nullptr;
    size_t next_word_ = 0;
    uint64_t bits_ = 0;  // members of word next_word_ - 1 not yet emitted
    std::vector<NodeId> ids_;
    size_t position_ = 0;
};

}  // namespace korvane::exec
