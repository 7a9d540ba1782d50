// ExpressionEvaluator: evaluates a PhysicalExpr over the live rows of a chunk, one expression
// node at a time over the whole batch (the interpretation cost is paid per chunk, not per
// row). Result i belongs to the chunk's i-th live row; an empty cell is "no value" (the
// expression could not be computed), which is not an error and differs from Null. A type
// error is placed at the expression that raised it, for the caret of the query error.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "exec/data_chunk.h"
#include "exec/physical_expression.h"
#include "exec/physical_operator.h"
#include "exec/regex_cache.h"
#include "exec/value_ops.h"

namespace korvane::exec {

// An EXISTS subquery: its own operator tree, which reads the enclosing row's values from
// `outer_row`, filled from `arguments` before each probe.
class ExistsProbe {
public:
    // `collects`: the subquery stands for the list of its first column (a pattern
    // comprehension), not for whether it yields a row.
    ExistsProbe(OperatorPtr plan, std::shared_ptr<std::vector<Value>> outer_row,
                std::vector<PhysicalExpr> arguments, bool collects = false)
        : plan_(std::move(plan)), outer_row_(std::move(outer_row)),
          arguments_(std::move(arguments)), collects_(collects) {}

    const std::vector<PhysicalExpr>& arguments() const { return arguments_; }
    std::vector<Value>& outer_row() { return *outer_row_; }
    bool collects() const { return collects_; }
    // Whether the subquery yields a row for the values now in the outer row.
    Result<bool> probe();
    // The first column of every row the subquery yields for the outer row, in order.
    Result<Value> collect();

private:
    OperatorPtr plan_;
    std::shared_ptr<std::vector<Value>> outer_row_;
    std::vector<PhysicalExpr> arguments_;
    bool collects_ = false;
    DataChunk scratch_;
};

class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(const ExecContext& context) : context_(context) {}

    // Fails only when an EXISTS subquery fails.
    Status evaluate(const PhysicalExpr& expr, const DataChunk& chunk, std::vector<Cell>& out);
    // Like evaluate, but as pointers that stay valid while `cells` is untouched and the store
    // unchanged: a node property is read in place from its committed column; any other
    // expression is evaluated into `cells`. Null pointers are "no value".
    Status evaluate_refs(const PhysicalExpr& expr, const DataChunk& chunk,
                         std::vector<Cell>& cells, std::vector<const Value*>& out);
    // The physical positions of the live rows where `predicate` is true.
    Status select(const PhysicalExpr& predicate, const DataChunk& chunk,
                  std::vector<uint16_t>& selected);

private:
    Status evaluate_unary(const PhysicalExpr& expr, const DataChunk& chunk,
                          std::vector<Cell>& out);
    void evaluate_column(const PhysicalExpr& expr, const DataChunk& chunk, std::vector<Cell>& out);
    // Whether `predicate` compares two identifier columns; if so, the rows it keeps.
    bool select_same_entity(const PhysicalExpr& predicate, const DataChunk& chunk,
                            std::vector<uint16_t>& selected) const;
    Status evaluate_property(const PhysicalExpr& expr, const DataChunk& chunk,
                             std::vector<Cell>& out);
    // `property <op> constant` over a committed node column, read in place; nothing when the
    // predicate has another shape or the view must read through versions.
    std::optional<Status> select_property_comparison(const PhysicalExpr& predicate,
                                                     const DataChunk& chunk,
                                                     std::vector<uint16_t>& selected) const;
    Status evaluate_binary(const PhysicalExpr& expr, const DataChunk& chunk,
                           std::vector<Cell>& out);
    Status evaluate_function(const PhysicalExpr& expr, const DataChunk& chunk,
                             std::vector<Cell>& out);
    Status evaluate_list(const PhysicalExpr& expr, const DataChunk& chunk, std::vector<Cell>& out);
    Status evaluate_exists(const PhysicalExpr& expr, const DataChunk& chunk,
                           std::vector<Cell>& out);
    // expression_evaluator_values.cc: maps, indexing, slicing, CASE.
    Status evaluate_children(const PhysicalExpr& expr, const DataChunk& chunk,
                             std::vector<std::vector<Cell>>& values);
    Status evaluate_map(const PhysicalExpr& expr, const DataChunk& chunk, std::vector<Cell>& out);
    Status evaluate_index(const PhysicalExpr& expr, const DataChunk& chunk,
                          std::vector<Cell>& out);
    Status evaluate_slice(const PhysicalExpr& expr, const DataChunk& chunk,
                          std::vector<Cell>& out);
    Status evaluate_case(const PhysicalExpr& expr, const DataChunk& chunk, std::vector<Cell>& out);
    // CASE one row at a time, so that a branch not taken is never evaluated.
    Status evaluate_case_by_row(const PhysicalExpr& expr, const DataChunk& chunk,
                                std::vector<Cell>& out);
    Status evaluate_comprehension(const PhysicalExpr& expr, const DataChunk& chunk,
                                  std::vector<Cell>& out);
    // reduce: one element at a time, as each step reads the accumulator the last one made.
    Status evaluate_reduce(const PhysicalExpr& expr, const DataChunk& chunk,
                           std::vector<Cell>& out);
    // The WHERE and projection of a comprehension over `elements` with row `row`'s columns.
    Status evaluate_elements(const PhysicalExpr& expr, const DataChunk& chunk, size_t row,
                             std::span<const Value> elements, std::vector<Cell>& where,
                             std::vector<Cell>& projected);
    Result<Cell> index_value(const PhysicalExpr& expr, const Value& base, const Value& index);
    Result<Cell> entity_function(const PhysicalExpr& expr, const Cell& entity,
                                 const Cell& label) const;

    const ExecContext& context_;
    RegexCache regexes_;
};

}  // namespace korvane::exec
