/*
 * ProjectOperator pulls one input chunk per call and builds output column p from projections_[p]
 * over that chunk's live rows, in row order. Each projection takes one of three paths: a direct
 * copy of an input column whose storage kind matches, a by-reference read for property
 * expressions, or full evaluation into cells_ that push_cells then writes.
 */
#include "exec/project_operator.h"

namespace korvane::exec {

void push_cells(ValueVector& column, const std::vector<Cell>& cells) {
    for (const auto& cell : cells) {
        if (cell) {
            column.push_value(*cell);
        } else {
            column.push_null();
        }
    }
}

Result<bool> ProjectOperator::next(DataChunk& chunk) {
    auto more = input_->next(input_chunk_);
    // An input error or the end of input is passed up unchanged, so this operator never returns an
    // empty chunk with true.
    if (!more || !*more) return more;
    const size_t rows = input_chunk_.row_count();
    chunk.reset(output_types_, rows);
    for (size_t p = 0; p < projections_.size(); ++p) {
        const PhysicalExpr& expr = projections_[p];
        ValueVector& out = chunk.column(p);
        // The copy path needs an in-range column and the same storage kind in input and output.
        // Otherwise the expression is evaluated like any other.
        if (expr.kind == ExprKind::Column && expr.column < input_chunk_.column_count() &&
            input_chunk_.column(expr.column).kind() == out.kind()) {
            const ValueVector& in = input_chunk_.column(expr.column);
            // input_chunk_.row(i) maps the i-th live row to its physical slot, so rows the input
            // left out stay out.
            for (size_t i = 0; i < rows; ++i) out.push_from(in, input_chunk_.row(i));
            continue;
        }
        if (expr.kind == ExprKind::Property) {
            // Read in place where the evaluator can: one copy into the output, not two.
            auto ok = evaluator_.evaluate_refs(expr, input_chunk_, cells_, refs_);
            if (!ok) return fail(ok.error());
            for (const Value* value : refs_) value ? out.push_value(*value) : out.push_null();
            continue;
        }
        if (auto ok = evaluator_.evaluate(expr, input_chunk_, cells_); !ok) return fail(ok.error());
        push_cells(out, cells_);
    }
    chunk.set_count(rows);
    return true;
}

}  // namespace korvane::exec
