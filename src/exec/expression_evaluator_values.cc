// The ExpressionEvaluator's structured part: map literals, indexing (lists, maps, entity
// properties), slicing and CASE.
#include <algorithm>

#include "common/query_memory.h"
#include "common/temporal/temporal_fields.h"
#include "common/value_semantics.h"
#include "exec/deleted_entity.h"
#include "exec/entity_ref.h"
#include "exec/error_position.h"
#include "exec/expression_evaluator.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::exec {

namespace {

// A default Value, which this file uses as Null, kept static so that value_of can return a
// reference for an empty cell.
const Value kNull;

// Turns "no value" into Null, so past this call an empty cell and a Null value are handled alike.
// The reference points into the cell or to kNull, so it stays valid only while the cell does.
const Value& value_of(const Cell& cell) { return cell ? *cell : kNull; }

// A list position, negative from the end; nothing when outside the list.
std::optional<size_t> position(int64_t index, size_t size) {
    // Example: index -1 with size 3 becomes 2; index -4 becomes -1 and gives nothing; index 3 also
    // gives nothing.
    if (index < 0) index += static_cast<int64_t>(size);
    if (index < 0 || index >= static_cast<int64_t>(size)) return std::nullopt;
    return static_cast<size_t>(index);
}

// A slice bound clamped to [0, size], negative from the end.
size_t bound(int64_t index, size_t size) {
    // Example with size 5: -1 becomes 4, -10 clamps to 0 and 9 clamps to 5, so a slice bound is
    // never out of range.
    if (index < 0) index += static_cast<int64_t>(size);
    return static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(size)));
}

// Only a boolean true counts. An empty cell, Null or a non-boolean value all count as false, with
// no type error.
bool truthy(const Cell& cell) { return cell && cell->is_bool() && cell->bool_unchecked(); }

// What a comprehension or reduce walks: a list (null has been answered before); anything else
// is a type error placed at `span`, the expression's own.
Status iterable(const Value& list, const SourceSpan& span) {
    // The error takes `span` because the caller has already ruled out Null and wants the caret on
    // the comprehension itself.
    if (list.is_list()) return {};
    return fail(positioned(
        Error::type_mismatch("a list after IN", std::string(kind_name(list.kind()))), span));
}

}  // namespace

// Evaluates each child over the whole chunk, so values[c][i] is child c's result for live row i.
// The first failing child ends the call, and later children are left unevaluated.
Status ExpressionEvaluator::evaluate_children(const PhysicalExpr& expr, const DataChunk& chunk,
                                              std::vector<std::vector<Cell>>& values) {
    values.resize(expr.children.size());
    for (size_t c = 0; c < expr.children.size(); ++c) {
        if (auto ok = evaluate(expr.children[c], chunk, values[c]); !ok) return ok;
    }
    return {};
}

// Child c supplies the value for expr.keys[c], one map per live row. A child's empty cell is
// stored in the map as Null, because value_of is applied.
Status ExpressionEvaluator::evaluate_map(const PhysicalExpr& expr, const DataChunk& chunk,
                                         std::vector<Cell>& out) {
    std::vector<std::vector<Cell>> values;
    if (auto ok = evaluate_children(expr, chunk, values); !ok) return ok;
    out.assign(chunk.row_count(), Cell());
    for (size_t i = 0; i < out.size(); ++i) {
        ValueMap entries;
        for (size_t c = 0; c < expr.keys.size(); ++c) {
            entries.emplace_back(PropertyKey(expr.keys[c]), value_of(values[c][i]));
        }
        out[i] = Value::map(std::move(entries));
    }
    return {};
}

// Tests are tried in order: an entity property (a text index on a base that entity_ref recognises
// for the first child's entity), a list with an integer, a temporal field, then a map key. A Null
// base or index gives Null before any of them. The error carries no position; evaluate_index adds
// it.
Result<Cell> ExpressionEvaluator::index_value(const PhysicalExpr& expr, const Value& base,
                                              const Value& index) {
    if (base.is_null() || index.is_null()) return Value();
    const auto ref = index.is_string() ? entity_ref(base, expr.children[0].entity) : std::nullopt;
    if (ref) {
        const EntityKind entity = ref->kind;
        const ReadView& view = context_.view;
        // A name the store has never registered cannot be a property of any entity, so the result
        // is Null without a read.
        auto key = view.store().find_property_key(index.text_unchecked());
        if (!key) return Value();
        const uint64_t id = ref->id;
        // A deleted entity is checked before its property is read, and the error
        // deleted_entity_read gives is returned.
        if (auto deleted = deleted_entity_read(view, entity, id)) return fail(*deleted);
        const Value* v = entity == EntityKind::Node ? view.node_property(NodeId{id}, *key)
                                                    : view.edge_property(EdgeId{id}, *key);
        // A property the entity lacks reads as a null pointer and becomes Null.
        return v ? *v : Value();
    }
    if (base.is_list() && index.is_int()) {
        const auto& items = base.list_unchecked();
        auto at = position(index.int_unchecked(), items.size());
        return at ? items[*at] : Value();
    }
    if (base.is_temporal() && index.is_string()) {
        return temporal_field(base.temporal_unchecked(), index.text_unchecked());
    }
    if (base.is_map() && index.is_string()) {
        // A linear scan over the entries; the first entry whose key name matches wins.
        for (const auto& [key, value] : base.map_unchecked()) {
            if (key.name() == index.text_unchecked()) return value;
        }
        return Value();
    }
    return fail(Error::type_mismatch("a list with an integer index or a map with a text key",
                                     std::string(kind_name(base.kind())) + "[" +
                                         std::string(kind_name(index.kind())) + "]"));
}

// children[0] is the base and children[1] the index. The first row that fails stops the whole
// chunk, and its error is placed at the index expression's span.
Status ExpressionEvaluator::evaluate_index(const PhysicalExpr& expr, const DataChunk& chunk,
                                           std::vector<Cell>& out) {
    std::vector<std::vector<Cell>> values;
    if (auto ok = evaluate_children(expr, chunk, values); !ok) return ok;
    out.assign(chunk.row_count(), Cell());
    for (size_t i = 0; i < out.size(); ++i) {
        auto value = index_value(expr, value_of(values[0][i]), value_of(values[1][i]));
        if (!value) return fail(positioned(std::move(value.error()), expr.span));
        out[i] = std::move(*value);
    }
    return {};
}

// All three children are always evaluated. The flags tell whether a bound was written, so the cell
// of an absent bound is ignored. Nulls are checked before types, so a Null bound gives Null even
// on a non-list. Example: [a,b,c,d][-3..-1] gives start 1 and end 3, so [b,c]; [3..1] gives an
// empty list.
Status ExpressionEvaluator::evaluate_slice(const PhysicalExpr& expr, const DataChunk& chunk,
                                           std::vector<Cell>& out) {
    std::vector<std::vector<Cell>> values;
    if (auto ok = evaluate_children(expr, chunk, values); !ok) return ok;
    out.assign(chunk.row_count(), Cell());
    for (size_t i = 0; i < out.size(); ++i) {
        const Value& base = value_of(values[0][i]);
        const Value& from = value_of(values[1][i]);
        const Value& to = value_of(values[2][i]);
        const bool has_from = expr.flags & plan::kSliceHasFrom;
        const bool has_to = expr.flags & plan::kSliceHasTo;
        if (base.is_null() || (has_from && from.is_null()) || (has_to && to.is_null())) {
            out[i] = Value();
            continue;
        }
        if (!base.is_list() || (has_from && !from.is_int()) || (has_to && !to.is_int())) {
            return fail(positioned(Error::type_mismatch("a list sliced by integers",
                                                        std::string(kind_name(base.kind()))),
                                   expr.span));
        }
        const auto& items = base.list_unchecked();
        size_t start = has_from ? bound(from.int_unchecked(), items.size()) : 0;
        size_t end = has_to ? bound(to.int_unchecked(), items.size()) : items.size();
        out[i] = start < end ? Value::list(ValueList(items.begin() + static_cast<long>(start),
                                                     items.begin() + static_cast<long>(end)))
                             : Value::list({});
    }
    return {};
}

Status ExpressionEvaluator::evaluate_case(const PhysicalExpr& expr, const DataChunk& chunk,
                                          std::vector<Cell>& out) {
    std::vector<std::vector<Cell>> values;
    // Every branch over every row is the fast path; a branch that fails may be one no row
    // takes, so a failure is retried row by row.
    if (auto ok = evaluate_children(expr, chunk, values); !ok) {
        return evaluate_case_by_row(expr, chunk, out);
    }
    // The layout is an optional subject at child 0, then pairs of (condition or compared value,
    // result), then an optional ELSE as the last child. Example: a subject, two WHENs and an ELSE
    // give six children, first 1, last 5; tests sit at 1 and 3, results at 2 and 4, ELSE at 5.
    const bool subject = expr.flags & plan::kCaseHasSubject;
    const bool otherwise = expr.flags & plan::kCaseHasElse;
    const size_t first = subject ? 1 : 0;
    const size_t last = expr.children.size() - (otherwise ? 1 : 0);
    out.assign(chunk.row_count(), Cell());
    for (size_t i = 0; i < out.size(); ++i) {
        // With no ELSE, a row that takes no branch gets Null.
        Cell chosen = otherwise ? values.back()[i] : Cell(Value());
        for (size_t c = first; c < last; c += 2) {
            // `== true` makes a Null comparison count as not equal, so a Null subject never takes
            // a branch.
            bool taken = subject ? equals(value_of(values[0][i]), value_of(values[c][i])) == true
                                 : truthy(values[c][i]);
            if (taken) {
                chosen = values[c + 1][i];
                break;
            }
        }
        // A taken branch or ELSE that produced no value still yields Null, never an empty cell.
        out[i] = chosen ? std::move(chosen) : Cell(Value());
    }
    return {};
}

// Uses the same child layout as evaluate_case. Each live row is copied into a one-row chunk. The
// row's tests are evaluated in order until one is taken, and then only that result. Here a failure
// comes from an expression the row really evaluates, so it is returned.
Status ExpressionEvaluator::evaluate_case_by_row(const PhysicalExpr& expr, const DataChunk& chunk,
                                                 std::vector<Cell>& out) {
    const bool subject = expr.flags & plan::kCaseHasSubject;
    const bool otherwise = expr.flags & plan::kCaseHasElse;
    const size_t first = subject ? 1 : 0;
    const size_t last = expr.children.size() - (otherwise ? 1 : 0);
    out.assign(chunk.row_count(), Cell());
    std::vector<LogicalType> types;
    for (size_t c = 0; c < chunk.column_count(); ++c) types.push_back(chunk.column(c).type());
    DataChunk single(types, 1);
    std::vector<Cell> cell;
    for (size_t i = 0; i < out.size(); ++i) {
        // The reset keeps exactly row i at position 0, which is why every result is read from
        // cell[0].
        single.reset(types, 1);
        // chunk.row(i) gives the physical position of the i-th live row.
        single.append_row(chunk, chunk.row(i));
        Cell subject_value;
        if (subject) {
            if (auto ok = evaluate(expr.children[0], single, cell); !ok) return ok;
            subject_value = cell[0];
        }
        // Starting at the ELSE index, or at children.size() when there is no ELSE, means "no
        // branch taken" unless a test succeeds.
        size_t branch = otherwise ? expr.children.size() - 1 : expr.children.size();
        for (size_t c = first; c < last; c += 2) {
            if (auto ok = evaluate(expr.children[c], single, cell); !ok) return ok;
            bool taken = subject ? equals(value_of(subject_value), value_of(cell[0])) == true
                                 : truthy(cell[0]);
            if (taken) {
                branch = c + 1;
                break;
            }
        }
        // This index is no child, so the row took no branch and has no ELSE, and it gets Null.
        if (branch == expr.children.size()) {
            out[i] = Value();
            continue;
        }
        if (auto ok = evaluate(expr.children[branch], single, cell); !ok) return ok;
        out[i] = cell[0] ? std::move(cell[0]) : Cell(Value());
    }
    return {};
}

Status ExpressionEvaluator::evaluate_elements(const PhysicalExpr& expr, const DataChunk& chunk,
                                              size_t row, std::span<const Value> elements,
                                              std::vector<Cell>& where,
                                              std::vector<Cell>& projected) {
    std::vector<LogicalType> types;
    // The limit is also clamped to the chunk's column count, so an expr.column past the chunk's
    // columns copies what exists.
    for (size_t c = 0; c < expr.column && c < chunk.column_count(); ++c) {
        types.push_back(chunk.column(c).type());
    }
    types.push_back(LogicalType::Kind::Any);
    DataChunk rows(types, elements.size());
    for (const Value& element : elements) {
        for (size_t c = 0; c + 1 < types.size(); ++c) {
            rows.column(c).push_from(chunk.column(c), row);
        }
        rows.column(types.size() - 1).push_value(element);
    }
    rows.set_count(elements.size());
    if (auto ok = evaluate(expr.children[1], rows, where); !ok) return ok;
    if (expr.comprehension != ComprehensionKind::List) return {};
    return evaluate(expr.children[2], rows, projected);
}

// A reduce goes to its own path. Each non-null list is processed in batches of at most
// kChunkCapacity elements, because evaluate_elements builds one chunk row per element.
Status ExpressionEvaluator::evaluate_comprehension(const PhysicalExpr& expr,
                                                   const DataChunk& chunk,
                                                   std::vector<Cell>& out) {
    if (expr.comprehension == ComprehensionKind::Reduce) return evaluate_reduce(expr, chunk, out);
    std::vector<Cell> lists;
    if (auto ok = evaluate(expr.children[0], chunk, lists); !ok) return ok;
    out.assign(chunk.row_count(), Cell());
    std::vector<Cell> where;
    std::vector<Cell> projected;
    // This total is not reset per row, and it is checked after every batch.
    uint64_t built = 0;  // bytes of the lists built for the chunk's rows, which live together
    for (size_t i = 0; i < out.size(); ++i) {
        const Value& list = value_of(lists[i]);
        if (list.is_null()) {
            out[i] = Value();
            continue;
        }
        if (auto ok = iterable(list, expr.span); !ok) return ok;
        const auto& elements = list.list_unchecked();
        ValueList kept;
        size_t true_count = 0;
        size_t null_count = 0;
        for (size_t start = 0; start < elements.size(); start += kChunkCapacity) {
            size_t count = std::min(kChunkCapacity, elements.size() - start);
            std::span<const Value> batch(elements.data() + start, count);
            if (auto ok = evaluate_elements(expr, chunk, chunk.row(i), batch, where, projected);
                !ok) {
                return ok;
            }
            for (size_t k = 0; k < count; ++k) {
                const Value& condition = value_of(where[k]);
                // An empty WHERE cell counts as Null through value_of. Any non-boolean value fails
                // the whole chunk at the comprehension's span.
                if (!condition.is_null() && !condition.is_bool()) {
                    return fail(positioned(
                        Error::type_mismatch("a boolean condition",
                                             std::string(kind_name(condition.kind()))),
                        expr.span));
                }
                if (condition.is_null()) {
                    ++null_count;
                } else if (condition.bool_unchecked()) {
                    ++true_count;
                    // Only elements whose condition is true are kept; a Null condition drops the
                    // element.
                    if (expr.comprehension == ComprehensionKind::List) {
                        kept.push_back(value_of(projected[k]));
                        built += approximate_size(kept.back());
                    }
                }
            }
            if (auto ok = check_query_memory(built); !ok) return ok;
        }
        // Example for five elements with three true and one Null: false_count is 1.
        const size_t false_count = elements.size() - true_count - null_count;
        switch (expr.comprehension) {
            case ComprehensionKind::List: out[i] = Value::list(std::move(kept)); break;
            case ComprehensionKind::All:
                // Example: [true, null] gives Null, [false, null] gives false and an empty list
                // gives true.
                out[i] = false_count > 0 ? Value(false) : null_count > 0 ? Value() : Value(true);
                break;
            case ComprehensionKind::Any:
                out[i] = true_count > 0 ? Value(true) : null_count > 0 ? Value() : Value(false);
                break;
            case ComprehensionKind::None:
                out[i] = true_count > 0 ? Value(false) : null_count > 0 ? Value() : Value(true);
                break;
            case ComprehensionKind::Single:
                // Example: two trues give false, [true, null] gives Null, [true] gives true and an
                // empty list gives false.
                out[i] = true_count > 1 ? Value(false)
                         : null_count > 0 ? Value()
                                          : Value(true_count == 1);
                break;
            // This case cannot be reached, since reduce returned earlier; it keeps the switch
            // covering every kind.
            case ComprehensionKind::Reduce: break;
        }
    }
    return {};
}

// children[0] is the list, children[1] the initial value and children[2] the step. Each step sees
// the row's first expr.column columns, then the element at row_columns and the accumulator at
// row_columns + 1. An empty list yields the initial value, or Null when that cell was empty.
Status ExpressionEvaluator::evaluate_reduce(const PhysicalExpr& expr, const DataChunk& chunk,
                                            std::vector<Cell>& out) {
    std::vector<Cell> lists;
    std::vector<Cell> initial;
    if (auto ok = evaluate(expr.children[0], chunk, lists); !ok) return ok;
    if (auto ok = evaluate(expr.children[1], chunk, initial); !ok) return ok;
    out.assign(chunk.row_count(), Cell());
    // The row's columns, then the element and the accumulator.
    std::vector<LogicalType> types;
    for (size_t c = 0; c < expr.column && c < chunk.column_count(); ++c) {
        types.push_back(chunk.column(c).type());
    }
    const size_t row_columns = types.size();
    types.push_back(LogicalType::Kind::Any);
    types.push_back(LogicalType::Kind::Any);
    std::vector<Cell> step;
    for (size_t i = 0; i < out.size(); ++i) {
        const Value& list = value_of(lists[i]);
        if (list.is_null()) {
            out[i] = Value();
            continue;
        }
        if (auto ok = iterable(list, expr.span); !ok) return ok;
        Value accumulator = value_of(initial[i]);
        for (const Value& element : list.list_unchecked()) {
            // The chunk is rebuilt for each element because the accumulator column must hold the
            // value the previous step produced.
            DataChunk one(types, 1);
            for (size_t c = 0; c < row_columns; ++c) {
                one.column(c).push_from(chunk.column(c), chunk.row(i));
            }
            one.column(row_columns).push_value(element);
            one.column(row_columns + 1).push_value(accumulator);
            one.set_count(1);
            if (auto ok = evaluate(expr.children[2], one, step); !ok) return ok;
            // A step that produces no value makes the accumulator Null for the next element.
            accumulator = value_of(step[0]);
        }
        out[i] = std::move(accumulator);
    }
    return {};
}

}  // namespace korvane::exec
