// MergeOperator: MERGE of a node or a path pattern. For each input row (once without input) it
// looks for every binding of the pattern's unbound nodes and edges that matches (labels,
// property equality, edge types and directions, each edge once per binding); it emits one row
// per match and applies ON MATCH items to it, or, when nothing matches, creates the whole
// unbound part of the pattern, emits one row and applies ON CREATE items. Rows are handled
// in order and each sees the changes of the rows before it.
//
// Output: the input columns, then one column per unbound node, then one per edge.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "exec/eager_rows.h"
#include "exec/expression_evaluator.h"
#include "exec/physical_operator.h"
#include "exec/set_items.h"
#include "storage/graph_records.h"

namespace korvane::exec {

struct MergeNode {
    std::optional<size_t> bound_column;  // the input column of a node bound before MERGE
    std::vector<uint32_t> labels;
    std::vector<std::pair<uint32_t, PhysicalExpr>> properties;
};

// Connects nodes[i] and nodes[i + 1]: Outgoing is i -> i+1, Incoming i <- i+1, Both either
// way (created as i -> i+1).
struct MergeEdge {
    uint32_t type = 0;
    Direction direction = Direction::Outgoing;
    std::vector<std::pair<uint32_t, PhysicalExpr>> properties;
};

struct MergePattern {
    std::vector<MergeNode> nodes;
    std::vector<MergeEdge> edges;
};

class MergeOperator final : public PhysicalOperator {
public:
    // `input` may be null: the pattern is merged once.
    MergeOperator(const ExecContext& context, OperatorPtr input, MergePattern pattern,
                  std::vector<SetItem> on_create, std::vector<SetItem> on_match,
                  std::vector<LogicalType> output_types)
        : context_(context), input_(std::move(input)), pattern_(std::move(pattern)),
          on_create_(std::move(on_create)), on_match_(std::move(on_match)),
          output_types_(std::move(output_types)), evaluator_(context) {}

    Result<bool> next(DataChunk& chunk) override;
    void reset() override;
    std::string_view name() const override { return "Merge"; }

private:
    // One binding of the pattern: node ids, then edge ids.
    struct Binding {
        std::vector<uint64_t> nodes;
        std::vector<uint64_t> edges;
    };
    // Property values of the pattern for one input chunk: [element][row].
    using RowValues = std::vector<std::vector<Cell>>;

    Status merge_chunk(const DataChunk& input);
    Status evaluate_values(const DataChunk& input, RowValues& values);
    Status merge_row(const DataChunk& input, size_t row, size_t live, const RowValues& values);
    std::vector<Binding> find_matches(const DataChunk& input, size_t row, size_t live,
                                      const RowValues& values) const;
    bool node_matches(NodeId id, size_t index, size_t live, const RowValues& values) const;
    void extend(Binding& binding, size_t edge_index, size_t live, const RowValues& values,
                std::vector<Binding>& out) const;
    Result<Binding> create(const DataChunk& input, size_t row, size_t live,
                           const RowValues& values);
    Status emit(const DataChunk& input, size_t row, const Binding& binding,
                const std::vector<SetItem>& items);

    const ExecContext& context_;
    OperatorPtr input_;
    MergePattern pattern_;
    std::vector<SetItem> on_create_;
    std::vector<SetItem> on_match_;
    std::vector<LogicalType> output_types_;
    ExpressionEvaluator evaluator_;
    std::vector<DataChunk> output_;
    size_t next_output_ = 0;
    bool executed_ = false;
};

}  // namespace korvane::exec
