/*
 * Evaluates physical expressions a chunk at a time, one Cell per live row in selection order, and
 * filters chunks by predicates into selection vectors. evaluate dispatches on the expression kind
 * and recurses, so each child fills a whole vector before its parent combines the vectors row by
 * row. Property reads use the store's committed column when the view allows it; otherwise they go
 * through the view per entity, failing on entities the writer deleted. select tries two
 * specialised paths before general evaluation. Subqueries run through ExistsProbe, whose plan is
 * reset and rerun for each outer row.
 */
#include "exec/expression_evaluator.h"

#include "common/functions/function_library.h"
#include "common/query_memory.h"
#include "exec/deleted_entity.h"
#include "exec/entity_ref.h"
#include "exec/error_position.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::exec {

using plan::FunctionKind;

// True as soon as any chunk has a row; empty chunks are read past. The plan is reset first so each
// call starts the subquery afresh.
Result<bool> ExistsProbe::probe() {
    plan_->reset();
    while (true) {
        auto more = plan_->next(scratch_);
        if (!more) return more;
        if (!*more) return false;
        if (scratch_.row_count() > 0) return true;
    }
}

// Gathers the first column of every row the plan yields into one list. Identifier columns become
// Node or Edge references, and other cells their values, with null for a cell that has none.
Result<Value> ExistsProbe::collect() {
    plan_->reset();
    ValueList items;
    uint64_t bytes = 0;
    while (true) {
        auto more = plan_->next(scratch_);
        if (!more) return fail(more.error());
        if (!*more) return Value::list(std::move(items));
        const ValueVector& column = scratch_.column(0);
        const EntityKind kind = column.kind() == VectorKind::NodeId   ? EntityKind::Node
                                : column.kind() == VectorKind::EdgeId ? EntityKind::Edge
                                                                      : EntityKind::None;
        for (size_t i = 0; i < scratch_.row_count(); ++i) {
            const size_t row = scratch_.row(i);
            if (kind != EntityKind::None && !column.is_null(row)) {
                items.push_back(entity_value(kind, column.raw(row)));
            } else {
                items.push_back(column.get_value(row).value_or(Value()));
            }
            // bytes is the running size of the whole list across chunks, so each check sees
            // everything gathered so far.
            bytes += approximate_size(items.back());
        }
        // The list lives as long as the outer row: checked, not reserved.
        if (auto ok = check_query_memory(bytes); !ok) return fail(ok.error());
    }
}

// out is cleared first and refilled with one cell per live row, so a caller can reuse one vector
// across calls.
Status ExpressionEvaluator::evaluate(const PhysicalExpr& expr, const DataChunk& chunk,
                                     std::vector<Cell>& out) {
    const size_t rows = chunk.row_count();
    out.clear();
    switch (expr.kind) {
        // A constant is copied into every row.
        case ExprKind::Constant: out.assign(rows, expr.constant); return {};
        case ExprKind::Column: evaluate_column(expr, chunk, out); return {};
        case ExprKind::OuterColumn: {
            const auto& row = *expr.outer_row;
            // An outer column past the end of the outer row gives null cells.
            out.assign(rows, expr.column < row.size() ? Cell(row[expr.column]) : Cell());
            return {};
        }
        case ExprKind::Property: return evaluate_property(expr, chunk, out);
        case ExprKind::Binary: return evaluate_binary(expr, chunk, out);
        case ExprKind::Unary: return evaluate_unary(expr, chunk, out);
        case ExprKind::Function: return evaluate_function(expr, chunk, out);
        case ExprKind::List: return evaluate_list(expr, chunk, out);
        case ExprKind::Exists: return evaluate_exists(expr, chunk, out);
        case ExprKind::Map: return evaluate_map(expr, chunk, out);
        case ExprKind::Index: return evaluate_index(expr, chunk, out);
        case ExprKind::Slice: return evaluate_slice(expr, chunk, out);
        case ExprKind::Case: return evaluate_case(expr, chunk, out);
        case ExprKind::Comprehension: return evaluate_comprehension(expr, chunk, out);
    }
    return {};
}

Status ExpressionEvaluator::evaluate_unary(const PhysicalExpr& expr, const DataChunk& chunk,
                                           std::vector<Cell>& out) {
    // The operand is evaluated into out, and each cell is then replaced in place by its result.
    if (auto ok = evaluate(expr.children[0], chunk, out); !ok) return ok;
    for (auto& cell : out) {
        auto result = apply_unary(expr.unary, cell);
        // One failing row ends the whole evaluation; a type error is placed at this expression's
        // span.
        if (!result) return fail(positioned(std::move(result.error()), expr.span));
        cell = std::move(*result);
    }
    return {};
}

// Leaves in selected the chunk's row indices (not positions in the selection) for which the
// predicate is true. Null and false rows are dropped, and a non-null non-boolean value is a type
// error.
Status ExpressionEvaluator::select(const PhysicalExpr& predicate, const DataChunk& chunk,
                                   std::vector<uint16_t>& selected) {
    // Each specialised path reports whether it applied; the predicate is evaluated generally only
    // when neither did.
    if (select_same_entity(predicate, chunk, selected)) return {};
    if (auto done = select_property_comparison(predicate, chunk, selected)) return *done;
    std::vector<Cell> cells;
    if (auto ok = evaluate(predicate, chunk, cells); !ok) return ok;
    selected.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        // Any non-boolean value fails the whole chunk, even if earlier rows were already selected.
        if (c && !c->is_bool() && !c->is_null()) {
            return fail(positioned(Error::type_mismatch("a boolean condition",
                                                        std::string(kind_name(c->kind()))),
                                   predicate.span));
        }
        if (c && c->is_bool() && c->bool_unchecked()) selected.push_back(static_cast<uint16_t>(chunk.row(i)));
    }
    return {};
}

namespace {

// The type error of an entity function given a value it does not take.
Error wrong_argument(FunctionKind function, const Value& argument) {
    const bool edge_only = function == FunctionKind::Type || function == FunctionKind::StartNode ||
                           function == FunctionKind::EndNode;
    // id() takes either entity kind; the remaining entity functions, such as keys() and
    // properties(), also accept a map.
    const char* expected = edge_only                          ? "an edge"
                           : function == FunctionKind::Labels ? "a node"
                           : function == FunctionKind::Id     ? "a node or an edge"
                                                              : "a node, an edge or a map";
    return Error::type_mismatch(std::string(expected) + " for " +
                                    std::string(function_name(function)) + "()",
                                std::string(kind_name(argument.kind())));
}

bool is_comparison(BinaryKind op) {
    return op == BinaryKind::Eq || op == BinaryKind::Ne || op == BinaryKind::Lt ||
           op == BinaryKind::Le || op == BinaryKind::Gt || op == BinaryKind::Ge;
}

// The comparison that holds for (b, a) when `op` holds for (a, b).
BinaryKind mirrored(BinaryKind op) {
    // Eq and Ne are symmetric and returned as they are. For example, 5 < x becomes x > 5 once the
    // sides are swapped.
    switch (op) {
        case BinaryKind::Lt: return BinaryKind::Gt;
        case BinaryKind::Le: return BinaryKind::Ge;
        case BinaryKind::Gt: return BinaryKind::Lt;
        case BinaryKind::Ge: return BinaryKind::Le;
        default: return op;
    }
}

// A property of the node identifiers in one column of the chunk.
bool is_node_property(const PhysicalExpr& e, const DataChunk& chunk) {
    // The key must have been resolved at planning time, and the base must be a column that in this
    // chunk really holds unboxed node ids.
    if (e.kind != ExprKind::Property || !e.key) return false;
    const PhysicalExpr& base = e.children[0];
    return base.kind == ExprKind::Column && base.entity == EntityKind::Node &&
           base.column < chunk.column_count() &&
           chunk.column(base.column).kind() == VectorKind::NodeId;
}

// A property of the edge identifiers in one column of the chunk.
bool is_edge_property(const PhysicalExpr& e, const DataChunk& chunk) {
    if (e.kind != ExprKind::Property || !e.key) return false;
    const PhysicalExpr& base = e.children[0];
    return base.kind == ExprKind::Column && base.entity == EntityKind::Edge &&
           base.column < chunk.column_count() &&
           chunk.column(base.column).kind() == VectorKind::EdgeId;
}

// The store's column for a node or edge property when every entity in the chunk reads its
// value straight from it: the newest snapshot, and (for edges) no edge changed by the writer.
// Edge identifiers in a chunk are visible ones, so values of deleted edges are never read.
const PropertyColumn* committed_column(const PhysicalExpr& e, const DataChunk& chunk,
                                       const ReadView& view) {
    // For nodes the view decides whether its committed column applies. Edges need the newest
    // snapshot and no edge changed by the writer; otherwise the store's column could differ from
    // what this view sees.
    if (is_node_property(e, chunk)) return view.committed_node_column(*e.key);
    if (!is_edge_property(e, chunk)) return nullptr;
    if (view.snapshot() != view.store().current_epoch()) return nullptr;
    if (view.overlay() && view.overlay()->has_edge_changes()) return nullptr;
    return view.store().edge_properties().column(*e.key);
}

// With a NaN on either side every comparison but Ne is false, as for ordinary doubles.
bool compare_doubles(BinaryKind op, double x, double c) {
    switch (op) {
        case BinaryKind::Eq: return x == c;
        case BinaryKind::Ne: return x != c;
        case BinaryKind::Lt: return x < c;
        case BinaryKind::Le: return x <= c;
        case BinaryKind::Gt: return x > c;
        // Callers pass only the six comparisons, so the remaining case is Ge.
        default: return x >= c;
    }
}

// Keeps the live rows whose value in `column` satisfies `op` against `constant`: integers
// and floats against a float compared directly, every other pairing by the general rule.
template <typename IntTest>
Status select_compared(const PropertyColumn& column, const ValueVector& ids, const DataChunk& chunk,
                     BinaryKind op, const Value& constant, IntTest int_test,
                     std::vector<uint16_t>& selected) {
    const bool int_constant = constant.is_int();
    const bool float_constant = constant.is_float();
    // Every row is written and kept by advancing the end: no branch on the outcome.
    selected.resize(chunk.row_count());
    size_t kept = 0;
    for (size_t i = 0; i < chunk.row_count(); ++i) {
        const size_t row = chunk.row(i);
        // Null identifiers and entities without the property are never kept.
        if (ids.is_null(row)) continue;
        const Value* v = column.get(ids.raw(row));
        if (!v) continue;
        bool keep;
        // An int against an int constant uses the prebuilt test, and a float against a float
        // constant compares doubles. Mixed pairs, such as an int value against a float constant,
        // go through apply_binary.
        if (int_constant && v->is_int()) {
            keep = int_test(v->int_unchecked());
        } else if (float_constant && v->is_float()) {
            keep = compare_doubles(op, v->float_unchecked(), constant.float_unchecked());
        } else {
            auto result = apply_binary(op, *v, constant);
            // An error from apply_binary, such as an invalid comparison, ends the selection.
            if (!result) return fail(result.error());
            const Cell& cell = *result;
            keep = cell && cell->is_bool() && cell->bool_unchecked();
        }
        // For example, with rows 3, 5 and 7 where only 5 passes: row 3 writes slot 0 and kept
        // stays 0, row 5 overwrites slot 0 and kept becomes 1, row 7 writes slot 1 and kept stays
        // 1, so the resize leaves {5}.
        selected[kept] = static_cast<uint16_t>(row);
        kept += keep;
    }
    selected.resize(kept);
    return {};
}

}  // namespace

// Handles a property compared to a constant by reading values straight from a committed column.
// nullopt means this path does not apply and the caller evaluates the predicate normally.
std::optional<Status> ExpressionEvaluator::select_property_comparison(
    const PhysicalExpr& predicate, const DataChunk& chunk, std::vector<uint16_t>& selected) const {
    if (predicate.kind != ExprKind::Binary || !is_comparison(predicate.binary)) return std::nullopt;
    const PhysicalExpr* property = &predicate.children[0];
    const PhysicalExpr* constant = &predicate.children[1];
    BinaryKind op = predicate.binary;
    // A constant on the left is moved to the right by swapping the sides and mirroring the
    // operator.
    if (constant->kind != ExprKind::Constant) {
        std::swap(property, constant);
        op = mirrored(op);
    }
    // When neither side is a constant, or the other side is not a plain property of an id column
    // with a committed column, the general path is used.
    if (constant->kind != ExprKind::Constant) return std::nullopt;
    const PropertyColumn* column = committed_column(*property, chunk, context_.view);
    if (!column) return std::nullopt;
    const ValueVector& ids = chunk.column(property->children[0].column);
    const Value& c = constant->constant;
    // k is read only by the integer tests, which run only when the constant is an int.
    const int64_t k = c.is_int() ? c.int_unchecked() : 0;
    selected.clear();
    // Each operator gets its own lambda, so the integer test is a direct comparison inside the
    // loop. For example, x > 5 over values 3, 7 and 9 keeps the rows holding 7 and 9.
    auto run = [&](auto int_test) {
        return select_compared(*column, ids, chunk, op, c, int_test, selected);
    };
    switch (op) {
        case BinaryKind::Eq: return run([k](int64_t x) { return x == k; });
        case BinaryKind::Ne: return run([k](int64_t x) { return x != k; });
        case BinaryKind::Lt: return run([k](int64_t x) { return x < k; });
        case BinaryKind::Le: return run([k](int64_t x) { return x <= k; });
        case BinaryKind::Gt: return run([k](int64_t x) { return x > k; });
        default: return run([k](int64_t x) { return x >= k; });
    }
}

// `a = b` or `a <> b` of two columns of identifiers of one kind (the walk's edges kept
// distinct), compared as raw words; a null on either side selects nothing.
bool ExpressionEvaluator::select_same_entity(const PhysicalExpr& predicate, const DataChunk& chunk,
                                             std::vector<uint16_t>& selected) const {
    if (predicate.kind != ExprKind::Binary ||
        (predicate.binary != BinaryKind::Eq && predicate.binary != BinaryKind::Ne)) {
        return false;
    }
    const PhysicalExpr& left = predicate.children[0];
    const PhysicalExpr& right = predicate.children[1];
    if (left.kind != ExprKind::Column || right.kind != ExprKind::Column ||
        left.column >= chunk.column_count() || right.column >= chunk.column_count()) {
        return false;
    }
    const ValueVector& a = chunk.column(left.column);
    const ValueVector& b = chunk.column(right.column);
    // Both sides must be identifier columns of the same kind; a node column is never compared with
    // an edge column, nor an identifier column with boxed values.
    if (!a.is_entity() || a.kind() != b.kind()) return false;
    const bool want_equal = predicate.binary == BinaryKind::Eq;
    selected.clear();
    for (size_t i = 0; i < chunk.row_count(); ++i) {
        const size_t row = chunk.row(i);
        if (a.is_null(row) || b.is_null(row)) continue;
        // Identifiers of one kind are equal exactly when their raw words are, so no Value is
        // built.
        if ((a.raw(row) == b.raw(row)) == want_equal) selected.push_back(static_cast<uint16_t>(row));
    }
    return true;
}

// Gives one pointer per live row, null for a missing value. From a committed node column the
// pointers point into the store; otherwise they point into cells, which must outlive out and stay
// unresized while out is used.
Status ExpressionEvaluator::evaluate_refs(const PhysicalExpr& expr, const DataChunk& chunk,
                                          std::vector<Cell>& cells,
                                          std::vector<const Value*>& out) {
    out.clear();
    const PropertyColumn* column = nullptr;
    // Only node properties take the direct path here; edge properties always go through evaluate.
    if (is_node_property(expr, chunk)) column = context_.view.committed_node_column(*expr.key);
    if (column) {
        const ValueVector& ids = chunk.column(expr.children[0].column);
        out.reserve(chunk.row_count());
        for (size_t i = 0; i < chunk.row_count(); ++i) {
            const size_t row = chunk.row(i);
            out.push_back(ids.is_null(row) ? nullptr : column->get(ids.raw(row)));
        }
        return {};
    }
    if (auto ok = evaluate(expr, chunk, cells); !ok) return ok;
    out.reserve(cells.size());
    for (const Cell& cell : cells) out.push_back(cell ? &*cell : nullptr);
    return {};
}

void ExpressionEvaluator::evaluate_column(const PhysicalExpr& expr, const DataChunk& chunk,
                                          std::vector<Cell>& out) {
    const size_t rows = chunk.row_count();
    // A column index past the chunk's columns gives nulls.
    if (expr.column >= chunk.column_count()) {
        out.assign(rows, Cell());
        return;
    }
    const ValueVector& column = chunk.column(expr.column);
    out.reserve(rows);
    // Identifiers leave their column as references, which know what they refer to.
    if (column.is_entity()) {
        const EntityKind kind = column.kind() == VectorKind::NodeId ? EntityKind::Node : EntityKind::Edge;
        for (size_t i = 0; i < rows; ++i) {
            const size_t row = chunk.row(i);
            out.push_back(column.is_null(row) ? Value() : entity_value(kind, column.raw(row)));
        }
        return;
    }
    // Boxed columns give their values as they are.
    for (size_t i = 0; i < rows; ++i) out.push_back(column.get_value(chunk.row(i)));
}

// Reads one property for each row's entity. A key not resolved at planning time is looked up by
// name. A name the store does not know gives nulls for every row without reading any entity.
Status ExpressionEvaluator::evaluate_property(const PhysicalExpr& expr, const DataChunk& chunk,
                                              std::vector<Cell>& out) {
    const size_t rows = chunk.row_count();
    const PhysicalExpr& base = expr.children[0];
    const ReadView& view = context_.view;
    const std::optional<uint32_t> key =
        expr.key ? expr.key : view.store().find_property_key(expr.key_name);
    if (!key) {
        out.assign(rows, Cell());
        return {};
    }
    if (is_node_property(expr, chunk)) {
        // When the view gives no committed column, the general paths below are used instead.
        if (const PropertyColumn* column = view.committed_node_column(*key)) {
            const ValueVector& ids = chunk.column(base.column);
            out.reserve(rows);
            for (size_t i = 0; i < rows; ++i) {
                const size_t row = chunk.row(i);
                const Value* v = ids.is_null(row) ? nullptr : column->get(ids.raw(row));
                out.push_back(v ? Cell(*v) : Cell());
            }
            return {};
        }
    }
    auto read_entity = [&](EntityKind kind, uint64_t id) -> Result<Cell> {
        // Reading a property of an entity the writer deleted is an error rather than a null.
        if (auto deleted = deleted_entity_read(view, kind, id)) return fail(*deleted);
        const Value* v = kind == EntityKind::Node ? view.node_property(NodeId{id}, *key)
                                                  : view.edge_property(EdgeId{id}, *key);
        return v ? Cell(*v) : Cell();
    };
    // Identifiers from a column take their kind from the base expression.
    auto read = [&](uint64_t id) { return read_entity(base.entity, id); };
    // Fast path: identifiers straight from the column's unboxed storage.
    if (base.kind == ExprKind::Column && base.column < chunk.column_count() &&
        chunk.column(base.column).is_entity()) {
        const ValueVector& ids = chunk.column(base.column);
        out.reserve(rows);
        for (size_t i = 0; i < rows; ++i) {
            size_t row = chunk.row(i);
            if (ids.is_null(row)) {
                out.emplace_back();
                continue;
            }
            auto cell = read(ids.raw(row));
            if (!cell) return fail(cell.error());
            out.push_back(std::move(*cell));
        }
        return {};
    }
    // General path: the base is evaluated to values, and each is resolved to an entity. Values
    // that are neither references nor integers of a known kind become null.
    if (auto ok = evaluate(base, chunk, out); !ok) return ok;
    for (auto& cell : out) {
        const auto entity = cell ? entity_ref(*cell, base.entity) : std::nullopt;
        if (!entity) {
            cell = Cell();
            continue;
        }
        auto read_cell = read_entity(entity->kind, entity->id);
        if (!read_cell) return fail(read_cell.error());
        cell = std::move(*read_cell);
    }
    return {};
}

Status ExpressionEvaluator::evaluate_binary(const PhysicalExpr& expr, const DataChunk& chunk,
                                            std::vector<Cell>& out) {
    if (auto ok = evaluate(expr.children[0], chunk, out); !ok) return ok;
    std::vector<Cell> right;
    if (auto ok = evaluate(expr.children[1], chunk, right); !ok) return ok;
    static const Value null;
    for (size_t i = 0; i < out.size(); ++i) {
        // A value that could not be computed (a missing property) reads as null.
        const Value& a = out[i] ? *out[i] : null;
        const Value& b = right[i] ? *right[i] : null;
        // Regex matching is handled here rather than by apply_binary; a non-string operand on
        // either side gives null.
        if (expr.binary == BinaryKind::Regex) {
            if (!a.is_string() || !b.is_string()) {
                out[i] = Value();
                continue;
            }
            // =~ matches the whole text.
            std::string anchored = "\\A(?:" + std::string(b.text_unchecked()) + ")\\z";
            auto found = regexes_.search(a.text_unchecked(), anchored);
            // An empty result from search is reported as an invalid pattern, and it ends the whole
            // evaluation.
            if (!found) {
                return fail(Error::invalid_value("Invalid regular expression: " +
                                                 std::string(b.text_unchecked())));
            }
            out[i] = Value(*found);
            continue;
        }
        auto result = apply_binary(expr.binary, a, b);
        // Other operators go through apply_binary; its type errors are placed at this expression's
        // span.
        if (!result) return fail(positioned(std::move(result.error()), expr.span));
        out[i] = std::move(*result);
    }
    return {};
}

// Applies one entity function to one row's argument. Null gives null, maps are accepted only by
// keys() and properties(), and the kind of entity is checked against the function before anything
// is read.
Result<Cell> ExpressionEvaluator::entity_function(const PhysicalExpr& expr, const Cell& entity,
                                                  const Cell& label) const {
    if (!entity || entity->is_null()) return Value();
    const auto ref = entity_ref(*entity, expr.children[0].entity);
    if (!ref) {
        // keys() and properties() of a map.
        if (expr.function == FunctionKind::Keys && entity->is_map()) {
            return functions::keys({&*entity, 1}).value_or(Value());
        }
        if (expr.function == FunctionKind::Properties && entity->is_map()) return *entity;
        // hasLabel of a value that is not an entity gives an empty cell rather than an error.
        if (expr.function == FunctionKind::HasLabel) return {};
        return fail(wrong_argument(expr.function, *entity));
    }
    const EntityKind kind = ref->kind;
    const uint64_t id = ref->id;
    const bool edge_only = expr.function == FunctionKind::Type ||
                           expr.function == FunctionKind::StartNode ||
                           expr.function == FunctionKind::EndNode;
    // type(), startNode() or endNode() of a node, or labels() of an edge, is a type error.
    if ((edge_only && kind != EntityKind::Edge) ||
        (expr.function == FunctionKind::Labels && kind != EntityKind::Node)) {
        return fail(wrong_argument(expr.function, *entity));
    }
    const ReadView& view = context_.view;
    const LpgStore& store = view.store();
    const bool reads_contents = expr.function == FunctionKind::Labels ||
                                expr.function == FunctionKind::Keys ||
                                expr.function == FunctionKind::Properties ||
                                expr.function == FunctionKind::HasLabel;
    // Functions that read labels or properties fail on entities the writer deleted; id(), type()
    // and the ends stay readable.
    if (reads_contents) {
        if (auto deleted = deleted_entity_read(view, kind, id)) return fail(*deleted);
    }
    switch (expr.function) {
        // id() is the raw identifier as an integer, read without consulting the view.
        case FunctionKind::Id: return Value(static_cast<int64_t>(id));
        case FunctionKind::Type:
        case FunctionKind::StartNode:
        case FunctionKind::EndNode: {
            if (kind != EntityKind::Edge) return {};
            const EdgeSlot* edge = view.edge(EdgeId{id});
            // An edge the writer deleted is no longer visible but keeps its type and ends.
            if (!edge) edge = deleted_edge_ends(view, id);
            // An edge neither visible nor deleted by the writer gives an empty cell.
            if (!edge) return {};
            if (expr.function == FunctionKind::StartNode) return Value::node(edge->src.value);
            if (expr.function == FunctionKind::EndNode) return Value::node(edge->dst.value);
            return Value(store.edge_type_text(edge->type_id));
        }
        case FunctionKind::Labels: {
            // A node this view does not see gives an empty cell rather than an empty list.
            if (kind != EntityKind::Node || !view.has_node(NodeId{id})) return {};
            std::vector<uint32_t> ids;
            view.node_labels(NodeId{id}, ids);
            ValueList labels;
            // Label ids are turned into their texts in the order the view reports them.
            for (uint32_t l : ids) labels.emplace_back(store.label_text(l));
            return Value::list(std::move(labels));
        }
        case FunctionKind::Keys:
        case FunctionKind::Properties: {
            ValueList names;
            ValueMap map;
            auto add = [&](uint32_t key, const Value& value) {
                SharedText text = store.property_key_text(key);
                if (expr.function == FunctionKind::Keys) {
                    names.emplace_back(text);
                } else {
                    map.emplace_back(PropertyKey(text.view()), value);
                }
            };
            // add collects into names for keys() or into map for properties(), so one walk over
            // the entity's properties serves both.
            if (kind == EntityKind::Node) {
                view.for_each_node_property(NodeId{id}, add);
            } else {
                view.for_each_edge_property(EdgeId{id}, add);
            }
            if (expr.function == FunctionKind::Keys) return Value::list(std::move(names));
            return Value::map(std::move(map));
        }
        case FunctionKind::HasLabel: {
            if (kind != EntityKind::Node || !view.has_node(NodeId{id})) return {};
            std::optional<uint32_t> label_id = expr.label;
            // A label not resolved at planning time comes from the second argument at run time. A
            // non-string gives an empty cell, and a label the store does not know gives false.
            if (!expr.label_resolved) {
                if (!label || !label->is_string()) return {};
                label_id = store.find_label(label->text_unchecked());
            }
            return Value(label_id && view.node_has_label(NodeId{id}, *label_id));
        }
        default: return {};
    }
}

Status ExpressionEvaluator::evaluate_function(const PhysicalExpr& expr, const DataChunk& chunk,
                                              std::vector<Cell>& out) {
    const size_t rows = chunk.row_count();
    // Every argument is evaluated for the whole chunk before any function runs.
    std::vector<std::vector<Cell>> args(expr.children.size());
    for (size_t a = 0; a < args.size(); ++a) {
        if (auto ok = evaluate(expr.children[a], chunk, args[a]); !ok) return ok;
    }
    out.assign(rows, Cell());
    switch (expr.function) {
        case FunctionKind::Exists:
            // exists() is true when its argument has a non-null value.
            for (size_t i = 0; i < rows; ++i) out[i] = Value(args[0][i] && !args[0][i]->is_null());
            return {};
        case FunctionKind::Scalar: {
            std::vector<Value> row_args(args.size());
            for (size_t i = 0; i < rows; ++i) {
                for (size_t a = 0; a < args.size(); ++a) {
                    // Argument cells are moved out, so args must not be read again for this row
                    // after the call.
                    row_args[a] = args[a][i] ? std::move(*args[a][i]) : Value();
                }
                // A failing scalar call ends the evaluation, placed at this expression's span when
                // it is a type error.
                auto result = expr.scalar(row_args);
                if (!result) return fail(positioned(std::move(result.error()), expr.span));
                out[i] = std::move(*result);
            }
            return {};
        }
        default: break;
    }
    // The remaining functions are the entity functions; only hasLabel takes a second argument.
    const bool with_label = expr.function == FunctionKind::HasLabel;
    for (size_t i = 0; i < rows; ++i) {
        auto cell = entity_function(expr, args[0][i], with_label ? args[1][i] : Cell());
        if (!cell) return fail(positioned(std::move(cell.error()), expr.span));
        out[i] = std::move(*cell);
    }
    return {};
}

Status ExpressionEvaluator::evaluate_list(const PhysicalExpr& expr, const DataChunk& chunk,
                                          std::vector<Cell>& out) {
    const size_t rows = chunk.row_count();
    std::vector<std::vector<Cell>> items(expr.children.size());
    for (size_t a = 0; a < items.size(); ++a) {
        if (auto ok = evaluate(expr.children[a], chunk, items[a]); !ok) return ok;
    }
    out.assign(rows, Cell());
    for (size_t i = 0; i < rows; ++i) {
        ValueList list;
        for (auto& item : items) {
            if (item[i]) list.push_back(std::move(*item[i]));
        }
        out[i] = Value::list(std::move(list));
    }
    return {};
}

Status ExpressionEvaluator::evaluate_exists(const PhysicalExpr& expr, const DataChunk& chunk,
                                            std::vector<Cell>& out) {
    ExistsProbe& probe = *expr.exists;
    const size_t rows = chunk.row_count();
    // The arguments are the outer values the subquery needs; they are evaluated for the whole
    // chunk first.
    std::vector<std::vector<Cell>> args(probe.arguments().size());
    for (size_t a = 0; a < args.size(); ++a) {
        if (auto ok = evaluate(probe.arguments()[a], chunk, args[a]); !ok) return ok;
    }
    out.assign(rows, Cell());
    auto& outer = probe.outer_row();
    // The probe's outer row is refilled for each chunk row before its plan runs, and an argument
    // cell with no value becomes null.
    outer.resize(args.size());
    for (size_t i = 0; i < rows; ++i) {
        for (size_t a = 0; a < args.size(); ++a) outer[a] = args[a][i].value_or(Value());
        // A collecting probe gives the list of its first column; otherwise the cell is whether the
        // subquery returned any row.
        if (probe.collects()) {
            auto list = probe.collect();
            if (!list) return fail(list.error());
            out[i] = std::move(*list);
            continue;
        }
        auto found = probe.probe();
        if (!found) return fail(found.error());
        out[i] = Value(*found);
    }
    return {};
}

}  // namespace korvane::exec
