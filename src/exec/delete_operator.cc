#include "exec/delete_operator.h"

#include "engine/write_set.h"
#include "storage/read_view.h"

namespace korvane::exec {

Status DeleteOperator::delete_rows(const DataChunk& rows) {
    const auto mode = detach_ ? WriteSet::DeleteMode::Detach : WriteSet::DeleteMode::Plain;
    for (const DeleteTarget& target : targets_) {
        if (target.column >= rows.column_count()) {
            return fail(column_not_found("entity column " + std::to_string(target.column)));
        }
        const ValueVector& column = rows.column(target.column);
        for (size_t i = 0; i < rows.row_count(); ++i) {
            const size_t row = rows.row(i);
            if (column.is_null(row)) continue;
            auto id = column.get_id(row);
            if (!id || target.entity == EntityKind::None) {
                auto found = column.get_value(row).value_or(Value());
                if (found.is_null()) continue;
                return fail(Error::type_mismatch("Node, Edge or Path", found.debug_text()));
            }
            if (target.entity == EntityKind::Node) {
                context_.writes.delete_node(context_.view, NodeId{*id}, mode);
            } else {
                context_.writes.delete_edge(context_.view, EdgeId{*id});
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
    return rows_.next(chunk);
}

}  // namespace korvane::exec
