/*
 * RowNodeSeekOperator evaluates an id expression for every live input row and keeps the rows whose
 * value names an existing node that passes the label filter. Each kept row is copied with the node
 * id appended as a new last column. next keeps pulling input chunks until one yields a match, so
 * it never returns true with an empty chunk.
 */
#include "exec/row_node_seek_operator.h"

#include "exec/entity_ref.h"
#include "storage/read_view.h"

namespace korvane::exec {

namespace {

// The node a cell names: an identifier or a node reference.
std::optional<NodeId> node_of(const Cell& id) {
    // Absent cells and negative integers are turned away before entity_ref is called.
    if (!id || (id->is_int() && id->int_unchecked() < 0)) return std::nullopt;
    const auto ref = entity_ref(*id, EntityKind::Node);
    // The kind check rejects a value that resolves to a reference of some other kind, such as an
    // edge.
    if (!ref || ref->kind != EntityKind::Node) return std::nullopt;
    return NodeId{ref->id};
}

}  // namespace

bool RowNodeSeekOperator::matches(const Cell& id) const {
    const auto found = node_of(id);
    if (!found) return false;
    const NodeId node = *found;
    const ReadView& view = context_.view;
    switch (filter_.mode) {
        case LabelFilter::Mode::All: return view.has_node(node);
        case LabelFilter::Mode::Label:
            return view.has_node(node) && view.node_has_label(node, filter_.label);
        // Nothing mode rejects every row, whatever the id.
        case LabelFilter::Mode::Nothing: return false;
    }
    return false;
}

Result<bool> RowNodeSeekOperator::next(DataChunk& chunk) {
    std::vector<Cell> ids;
    while (true) {
        auto more = input_->next(input_chunk_);
        if (!more || !*more) return more;
        // ids holds one cell per live row, indexed like the loop's i.
        if (auto ok = evaluator_.evaluate(id_, input_chunk_, ids); !ok) return fail(ok.error());
        chunk.reset(output_types_, input_chunk_.row_count());
        const size_t copied = input_chunk_.column_count();
        for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
            if (!matches(ids[i])) continue;
            const size_t row = input_chunk_.row(i);
            for (size_t c = 0; c < copied; ++c) chunk.column(c).push_from(input_chunk_.column(c), row);
            // matches has already shown that node_of succeeds for this cell, so the dereference
            // holds.
            chunk.column(copied).push_raw(node_of(ids[i])->value);
            chunk.set_count(chunk.count() + 1);
        }
        // A chunk with no matching rows is dropped, and the loop reads the next input chunk.
        if (chunk.count() > 0) return true;
    }
}

}  // namespace korvane::exec
