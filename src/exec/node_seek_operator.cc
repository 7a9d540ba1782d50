/*
 * Checks each row's evaluated id expression against the snapshot and the label filter. Each
 * matching row is appended with the id as one extra column after the copied input columns.
 */
#include "exec/node_seek_operator.h"

#include "storage/read_view.h"

namespace korvane::exec {

bool NodeSeekOperator::matches(const Cell& id) const {
    // Null, non-integer and negative values name no node, so the row is dropped instead of raising
    // an error.
    if (!id || !id->is_int() || id->int_unchecked() < 0) return false;
    const NodeId node{static_cast<uint64_t>(id->int_unchecked())};
    const ReadView& view = context_.view;
    switch (filter_.mode) {
        case LabelFilter::Mode::All: return view.has_node(node);
        case LabelFilter::Mode::Label:
            return view.has_node(node) && view.node_has_label(node, filter_.label);
        case LabelFilter::Mode::Nothing: return false;
    }
    // Reached only if the mode holds a value outside the listed enumerators.
    return false;
}

Result<bool> NodeSeekOperator::next(DataChunk& chunk) {
    std::vector<Cell> ids;
    while (true) {
        auto more = input_->next(input_chunk_);
        if (!more || !*more) return more;
        if (auto ok = evaluator_.evaluate(id_, input_chunk_, ids); !ok) return fail(ok.error());
        chunk.reset(output_types_, input_chunk_.row_count());
        const size_t copied = input_chunk_.column_count();
        for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
            if (!matches(ids[i])) continue;
            // row(i) maps through any selection the input left in its chunk, so the copy reads the
            // physical row.
            const size_t row = input_chunk_.row(i);
            for (size_t c = 0; c < copied; ++c) chunk.column(c).push_from(input_chunk_.column(c), row);
            chunk.column(copied).push_raw(static_cast<uint64_t>(ids[i]->int_unchecked()));
            chunk.set_count(chunk.count() + 1);
        }
        // If every row of a chunk fails, the loop pulls the next chunk instead of returning an
        // empty one. False therefore comes only from the end of the input, or an error from it.
        if (chunk.count() > 0) return true;
    }
}

}  // namespace korvane::exec
