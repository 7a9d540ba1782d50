#include "exec/mutation_operators.h"

#include "engine/write_set.h"
#include "storage/read_view.h"

namespace korvane::exec {

Result<bool> CreateNodeOperator::next(DataChunk& chunk) {
    if (!input_) {
        if (executed_) return false;
        executed_ = true;
        input_chunk_.reset({}, 1);
        input_chunk_.set_count(1);
    } else {
        auto more = input_->next(input_chunk_);
        if (!more || !*more) return more;
    }
    const size_t rows = input_chunk_.row_count();
    std::vector<std::vector<Cell>> values(properties_.size());
    for (size_t p = 0; p < properties_.size(); ++p) {
        if (auto ok = evaluator_.evaluate(properties_[p].second, input_chunk_, values[p]); !ok) {
            return fail(ok.error());
        }
    }
    chunk.reset(output_types_, rows);
    const size_t copied = output_types_.size() - 1;
    for (size_t i = 0; i < rows; ++i) {
        std::vector<std::pair<std::string, Value>> properties;
        properties.reserve(properties_.size());
        for (size_t p = 0; p < properties_.size(); ++p) {
            properties.emplace_back(properties_[p].first, values[p][i].value_or(Value()));
        }
        NodeId id = context_.writes.create_node(context_.store, labels_, std::move(properties));
        const size_t row = input_chunk_.row(i);
        for (size_t c = 0; c < copied && c < input_chunk_.column_count(); ++c) {
            chunk.column(c).push_from(input_chunk_.column(c), row);
        }
        chunk.column(copied).push_raw(id.value);
    }
    chunk.set_count(rows);
    return true;
}

void CreateNodeOperator::reset() {
    if (input_) input_->reset();
    executed_ = false;
}

Result<bool> DeleteNodeOperator::next(DataChunk& chunk) {
    auto more = input_->next(input_chunk_);
    if (!more || !*more) return more;
    if (node_column_ >= input_chunk_.column_count()) {
        return fail(column_not_found("node column " + std::to_string(node_column_)));
    }
    const ValueVector& nodes = input_chunk_.column(node_column_);
    int64_t deleted = 0;
    for (size_t i = 0; i < input_chunk_.row_count(); ++i) {
        auto id = nodes.get_id(input_chunk_.row(i));
        if (!id || nodes.kind() != VectorKind::NodeId) {
            auto found = nodes.get_value(input_chunk_.row(i)).value_or(Value());
            return fail(Error::type_mismatch("Int64 (node ID)", found.debug_text()));
        }
        if (context_.writes.delete_node(context_.view, NodeId{*id}, WriteSet::DeleteMode::Detach)) ++deleted;
    }
    chunk.reset({LogicalType::Kind::Int64}, 1);
    chunk.column(0).push_raw(static_cast<uint64_t>(deleted));
    chunk.set_count(1);
    return true;
}

}  // namespace korvane::exec
