/*
 * On the first call, buffers all input in EagerRows and deletes, chunk by chunk, through the
 * WriteSet before returning any row; later calls only replay the buffered chunks. delete_rows
 * evaluates every non-column target over the chunk into values_ and then deletes. Column targets
 * go through delete_column, which reads ids straight from the vector, and other targets go through
 * delete_value. delete_value handles nulls, paths and single entity references, and delete_entity
 * applies detach or plain mode to nodes.
 */
#include "exec/delete_operator.h"

#include "engine/write_set.h"
#include "exec/entity_ref.h"
#include "exec/error_position.h"
#include "storage/read_view.h"

namespace korvane::exec {

namespace {

Error not_deletable(const Value& value) {
    return Error::type_mismatch("Node, Edge or Path", value.debug_text());
}

}  // namespace

void DeleteOperator::delete_entity(EntityKind entity, uint64_t id) {
    if (entity == EntityKind::Node) {
        // Only node deletion takes the detach flag; edges are deleted the same way in both modes.
        const auto mode = detach_ ? WriteSet::DeleteMode::Detach : WriteSet::DeleteMode::Plain;
        context_.writes.delete_node(context_.view, NodeId{id}, mode);
    } else {
        context_.writes.delete_edge(context_.view, EdgeId{id});
    }
}

Status DeleteOperator::delete_value(EntityKind entity, const Value& value) {
    if (value.is_null()) return {};
    if (value.is_path()) {
        // Edges first, so that a plain DELETE of a whole path leaves its nodes without them.
        const ValueList& members = value.path_unchecked();
        // A path's members alternate node, edge, node, so odd positions hold edge ids and even
        // ones node ids. Example: [n0, e0, n1] deletes e0, then n0 and n1.
        for (size_t i = 1; i < members.size(); i += 2) {
            // Members that are not integers are skipped.
            if (members[i].is_int()) {
                delete_entity(EntityKind::Edge, static_cast<uint64_t>(members[i].int_unchecked()));
            }
        }
        for (size_t i = 0; i < members.size(); i += 2) {
            if (members[i].is_int()) {
                delete_entity(EntityKind::Node, static_cast<uint64_t>(members[i].int_unchecked()));
            }
        }
        return {};
    }
    const auto ref = entity_ref(value, entity);
    if (!ref) return fail(not_deletable(value));
    delete_entity(ref->kind, ref->id);
    return {};
}

// A column of identifiers, read without boxing.
Status DeleteOperator::delete_column(const DeleteTarget& target, const DataChunk& rows) {
    const ValueVector& column = rows.column(target.value.column);
    for (size_t i = 0; i < rows.row_count(); ++i) {
        const size_t row = rows.row(i);
        if (column.is_null(row)) continue;
        auto id = column.get_id(row);
        // A raw id is used directly only when the target's kind is known; a None target falls back
        // to delete_value, which handles paths or refuses the value.
        if (id && target.entity != EntityKind::None) {
            delete_entity(target.entity, *id);
            continue;
        }
        // A missing value becomes null, which delete_value skips.
        auto found = column.get_value(row).value_or(Value());
        if (auto ok = delete_value(target.entity, found); !ok) {
            // The error is tied to the target's source span.
            return fail(positioned(std::move(ok.error()), target.value.span));
        }
    }
    return {};
}

Status DeleteOperator::delete_rows(const DataChunk& rows) {
    // Every target of the chunk is evaluated before anything in it is deleted.
    values_.resize(targets_.size());
    for (size_t t = 0; t < targets_.size(); ++t) {
        const PhysicalExpr& value = targets_[t].value;
        // Column targets need no evaluation; only their index is checked against the chunk.
        if (value.kind == ExprKind::Column) {
            if (value.column >= rows.column_count()) {
                return fail(column_not_found("entity column " + std::to_string(value.column)));
            }
            continue;
        }
        if (auto ok = evaluator_.evaluate(value, rows, values_[t]); !ok) return ok;
    }
    for (size_t t = 0; t < targets_.size(); ++t) {
        const DeleteTarget& target = targets_[t];
        if (target.value.kind == ExprKind::Column) {
            if (auto ok = delete_column(target, rows); !ok) return ok;
            continue;
        }
        // An empty cell is skipped like a null.
        for (const Cell& cell : values_[t]) {
            if (!cell) continue;
            if (auto ok = delete_value(target.entity, *cell); !ok) {
                return fail(positioned(std::move(ok.error()), target.value.span));
            }
        }
    }
    return {};
}

Result<bool> DeleteOperator::next(DataChunk& chunk) {
    if (!rows_.filled()) {
        if (auto ok = rows_.fill(*input_); !ok) return fail(ok.error());
        for (const DataChunk& rows : rows_.chunks()) {
            if (auto ok = delete_rows(rows); !ok) return fail(ok.error());
        }
    }
    // Rows are passed on only after every deletion of the input has been recorded.
    return rows_.next(chunk);
}

}  // namespace korvane::exec
