// The Planner's seek part: a filter over a node scan becomes a seek when one of its
// conjuncts names the nodes (parameters are substituted by now):
//   id(n) = 5, 5 = id(n), id(n) IN [1, 2]                     -> IdSeek
//   n.p = c, n.p IN [...], n.p < c (and <=, >, >=), n.p STARTS WITH 's', with an index on
//   the scan's label and p built before the reader's snapshot      -> IndexSeek
// The whole predicate still filters the seek's rows, so a seek only has to yield every node
// that can satisfy it.
#include <algorithm>
#include <optional>

#include "exec/filter_operator.h"
#include "exec/node_seek_operator.h"
#include "exec/planner/planner.h"
#include "storage/lpg_store.h"
#include "storage/read_view.h"

namespace korvane::exec {

using namespace plan;

namespace {

bool is_id_of(const LogicalExpression& e, VariableId variable) {
    return e.kind == ExpressionKind::Function && e.function == FunctionKind::Id &&
           e.children.size() == 1 && e.children[0].kind == ExpressionKind::Variable &&
           e.children[0].variable.id == variable;
}

bool is_property_of(const LogicalExpression& e, VariableId variable) {
    return e.kind == ExpressionKind::Property && e.variable.id == variable;
}

// The constant items of a list constant; nothing when an item is not constant.
std::optional<std::vector<Value>> list_items(const LogicalExpression& list) {
    if (list.kind == ExpressionKind::Literal) {
        if (list.literal.is_null()) return std::vector<Value>{};
        if (!list.literal.is_list()) return std::nullopt;
        return list.literal.list_unchecked();
    }
    if (list.kind != ExpressionKind::List) return std::nullopt;
    std::vector<Value> items;
    for (const auto& item : list.children) {
        if (item.kind != ExpressionKind::Literal) return std::nullopt;
        items.push_back(item.literal);
    }
    return items;
}

// Adds the identifier a constant names; false when the constant could equal an identifier
// without being an integer (a float), so no seek can stand for the comparison.
bool add_identifier(const Value& value, std::vector<uint64_t>& ids) {
    if (value.is_null()) return true;  // equal to nothing
    if (!value.is_int()) return !value.is_number();
    if (value.int_unchecked() >= 0) ids.push_back(static_cast<uint64_t>(value.int_unchecked()));
    return true;
}

std::optional<std::vector<uint64_t>> named_identifiers(const LogicalExpression& e,
                                                       VariableId variable) {
    if (e.kind != ExpressionKind::Binary || e.children.size() != 2) return std::nullopt;
    const auto& left = e.children[0];
    const auto& right = e.children[1];
    std::vector<uint64_t> ids;
    if (e.binary_op == BinaryOp::Eq) {
        const LogicalExpression* constant = is_id_of(left, variable)    ? &right
                                            : is_id_of(right, variable) ? &left
                                                                        : nullptr;
        if (!constant || constant->kind != ExpressionKind::Literal) return std::nullopt;
        if (!add_identifier(constant->literal, ids)) return std::nullopt;
        return ids;
    }
    if (e.binary_op == BinaryOp::In && is_id_of(left, variable)) {
        auto items = list_items(right);
        if (!items) return std::nullopt;
        for (const auto& item : *items) {
            if (!add_identifier(item, ids)) return std::nullopt;
        }
        return ids;
    }
    if (e.binary_op == BinaryOp::And) {
        if (auto found = named_identifiers(left, variable)) return found;
        return named_identifiers(right, variable);
    }
    return std::nullopt;
}

// One index lookup: the property, and what it asks of the values.
struct IndexLookup {
    enum class Kind : uint8_t { Equal, Range, StartsWith };
    Kind kind = Kind::Equal;
    std::string property;
    std::vector<Value> values;  // Equal: any of them; StartsWith: the prefix
    std::optional<Value> low;   // Range bounds, taken inclusive
    std::optional<Value> high;
    std::string text;           // for EXPLAIN
};

BinaryOp mirrored(BinaryOp op) {
    switch (op) {
        case BinaryOp::Lt: return BinaryOp::Gt;
        case BinaryOp::Le: return BinaryOp::Ge;
        case BinaryOp::Gt: return BinaryOp::Lt;
        case BinaryOp::Ge: return BinaryOp::Le;
        default: return op;
    }
}

// The index holds booleans, numbers and strings only: a value of another kind (a timestamp, a
// date, a list ...) is found by a scan. Null and NaN equal nothing, so the index serves them.
bool index_serves(const Value& v) {
    return v.is_null() || v.is_float() || PropertyIndex::encode(v).has_value();
}

std::optional<IndexLookup> lookup_of(const LogicalExpression& e, VariableId variable) {
    if (e.kind != ExpressionKind::Binary || e.children.size() != 2) return std::nullopt;
    const LogicalExpression* property = &e.children[0];
    const LogicalExpression* constant = &e.children[1];
    BinaryOp op = e.binary_op;
    if (!is_property_of(*property, variable)) {
        if (op == BinaryOp::In || op == BinaryOp::StartsWith) return std::nullopt;
        std::swap(property, constant);
        op = mirrored(op);
        if (!is_property_of(*property, variable)) return std::nullopt;
    }
    IndexLookup lookup;
    lookup.property = property->property.text;
    lookup.text = render(e);
    if (op == BinaryOp::In) {
        auto items = list_items(*constant);
        if (!items || !std::all_of(items->begin(), items->end(), index_serves)) return std::nullopt;
        lookup.values = std::move(*items);
        return lookup;
    }
    if (constant->kind != ExpressionKind::Literal) return std::nullopt;
    const Value& value = constant->literal;
    switch (op) {
        case BinaryOp::Eq:
            if (!index_serves(value)) return std::nullopt;
            lookup.values = {value};
            return lookup;
        case BinaryOp::StartsWith:
            if (!value.is_string() && !value.is_null()) return std::nullopt;
            lookup.kind = IndexLookup::Kind::StartsWith;
            lookup.values = {value};
            return lookup;
        case BinaryOp::Gt:
        case BinaryOp::Ge:
            lookup.kind = IndexLookup::Kind::Range;
            lookup.low = value;
            return lookup;
        case BinaryOp::Lt:
        case BinaryOp::Le:
            lookup.kind = IndexLookup::Kind::Range;
            lookup.high = value;
            return lookup;
        default: return std::nullopt;
    }
}

// The conjuncts of `e`, left to right.
void conjuncts(const LogicalExpression& e, std::vector<const LogicalExpression*>& out) {
    if (e.kind == ExpressionKind::Binary && e.binary_op == BinaryOp::And) {
        for (const auto& child : e.children) conjuncts(child, out);
        return;
    }
    out.push_back(&e);
}

// Candidates from the index, plus every node the writer changed or created (the index
// holds committed values only).
CandidateSource index_candidates(const CatalogIndex* index, IndexLookup lookup) {
    return [index, lookup = std::move(lookup)](const ExecContext& context,
                                               std::vector<uint64_t>& out) {
        const PropertyIndex& values = index->index;
        switch (lookup.kind) {
            case IndexLookup::Kind::Equal:
                for (const auto& value : lookup.values) values.equal(value, out);
                break;
            case IndexLookup::Kind::StartsWith:
                if (lookup.values[0].is_string()) {
                    values.starts_with(lookup.values[0].text_unchecked(), out);
                }
                break;
            case IndexLookup::Kind::Range:
                values.range(lookup.low ? &*lookup.low : nullptr,
                             lookup.high ? &*lookup.high : nullptr, out);
                break;
        }
        if (const TxOverlay* overlay = context.view.overlay()) {
            overlay->for_each_node_entry([&](NodeId id, const OverlayNode&) { out.push_back(id.value); });
        }
    };
}

// Candidates the lookup finds among committed values: the estimate of an equality lookup
// (a few binary searches); a range counts a fixed share of the entries.
constexpr double kRangeShare = 0.3;

std::optional<double> committed_candidates(const IndexLookup& lookup, const PropertyIndex& index) {
    std::vector<uint64_t> probe;
    switch (lookup.kind) {
        case IndexLookup::Kind::Equal:
            for (const auto& value : lookup.values) index.equal(value, probe);
            return static_cast<double>(probe.size());
        case IndexLookup::Kind::StartsWith:
            return kRangeShare * static_cast<double>(index.entry_count());
        case IndexLookup::Kind::Range: {
            // Bounds of no indexable kind cannot be served: those stay scans.
            const Value* low = lookup.low ? &*lookup.low : nullptr;
            const Value* high = lookup.high ? &*lookup.high : nullptr;
            if (!PropertyIndex::encode(low ? *low : *high) ||
                (low && high && !PropertyIndex::encode(*high))) {
                return std::nullopt;
            }
            return kRangeShare * static_cast<double>(index.entry_count());
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Result<Planned>> Planner::plan_id_seek(const LogicalOperator& filter_op) {
    const auto& input = filter_op.input();
    if (input.kind() != OperatorKind::NodeScan) return std::nullopt;
    const auto& scan = input.as<NodeScanOp>();
    if (outer_ && outer_->slot_of(scan.variable.id)) return std::nullopt;
    const auto& predicate = filter_op.as<FilterOp>().predicate;

    CandidateSource source;
    std::string_view name;
    std::string detail = render_line(input).substr(9);  // after "NodeScan "
    double estimate = 0;
    if (auto ids = named_identifiers(predicate, scan.variable.id)) {
        estimate = static_cast<double>(ids->size());
        source = [ids = std::move(*ids)](const ExecContext&, std::vector<uint64_t>& out) {
            out.insert(out.end(), ids.begin(), ids.end());
        };
        name = "IdSeek";
    } else {
        auto seek = index_seek(scan, predicate);
        if (!seek) return std::nullopt;
        source = std::move(seek->source);
        estimate = seek->estimate;
        detail += " " + seek->text;
        name = "IndexSeek";
    }
    PlannedColumns columns{{scan.variable.id, LogicalType::Kind::Node, false}};
    auto compiled = compile(predicate, columns);
    if (!compiled) return fail(compiled.error());
    OperatorPtr seek = std::make_unique<NodeSeekOperator>(context_, label_filter(scan.label),
                                                          std::move(source), name);
    if (profile_) {
        const size_t index = profile_->open(std::move(detail));
        profile_->close(index, std::string(name), estimate);
        seek = profiled(std::move(seek), index);
    }
    OperatorPtr filter = std::make_unique<FilterOperator>(context_, std::move(seek),
                                                          std::move(*compiled));
    return Planned{std::move(filter), std::move(columns)};
}

std::optional<Planner::IndexSeek> Planner::index_seek(const NodeScanOp& scan,
                                                      const LogicalExpression& predicate) const {
    if (!scan.label) return std::nullopt;
    const IndexCatalog& catalog = context_.store.property_indexes();
    if (catalog.indexes().empty()) return std::nullopt;
    std::vector<const LogicalExpression*> parts;
    conjuncts(predicate, parts);
    std::optional<IndexSeek> best;
    for (const LogicalExpression* part : parts) {
        auto lookup = lookup_of(*part, scan.variable.id);
        if (!lookup) continue;
        auto key = context_.store.find_property_key(lookup->property);
        if (!key) continue;
        const CatalogIndex* index = catalog.find_on(false, *scan.label, *key);
        if (!index || context_.view.snapshot() < index->built_epoch) continue;
        auto estimate = committed_candidates(*lookup, index->index);
        if (!estimate) continue;
        const bool equality = lookup->kind == IndexLookup::Kind::Equal;
        if (best && !(equality && !best->equality)) continue;
        IndexSeek seek;
        seek.equality = equality;
        seek.text = "ON " + index->definition.name + " " + lookup->text;
        seek.estimate = *estimate;
        seek.source = index_candidates(index, std::move(*lookup));
        best = std::move(seek);
    }
    return best;
}

}  // namespace korvane::exec
