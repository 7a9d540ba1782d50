// ScanOperator: the identifiers of every node (or every node with one label) that the
// snapshot sees, in ascending id order, 2,048 to a chunk, written unboxed.
#pragma once

#include <optional>
#include <vector>

#include "common/ids.h"
#include "exec/physical_operator.h"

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
    const ExecContext& context_;
    LabelFilter filter_;
    // Taken once per run, so nodes created by the running statement are not seen.
    std::vector<NodeId> ids_;
    bool loaded_ = false;
    size_t position_ = 0;
};

}  // namespace korvane::exec
