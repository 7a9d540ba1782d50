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
#include "exec/planner/index_lookup.h"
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
    return choose_index_seek(false, *scan.label, scan.variable.id, predicate);
}

// The index seek for the best conjunct of `predicate` on `variable`'s properties: an
// equality before a range or a prefix, else the first.
std::optional<Planner::IndexSeek> Planner::choose_index_seek(
    bool on_edges, std::string_view label, VariableId variable,
    const LogicalExpression& predicate) const {
    const IndexCatalog& catalog = context_.store.property_indexes();
    if (catalog.indexes().empty()) return std::nullopt;
    std::vector<const LogicalExpression*> parts;
    conjuncts(predicate, parts);
    std::optional<IndexSeek> best;
    for (const LogicalExpression* part : parts) {
        auto lookup = lookup_of(*part, variable);
        if (!lookup) continue;
        auto key = context_.store.find_property_key(lookup->property);
        if (!key) continue;
        const CatalogIndex* index = catalog.find_on(on_edges, label, *key);
        if (!index || context_.view.snapshot() < index->built_epoch) continue;
        auto estimate = committed_candidates(*lookup, index->index);
        if (!estimate) continue;
        const bool equality = lookup->kind == IndexLookup::Kind::Equal;
        if (best && !(equality && !best->equality)) continue;
        IndexSeek seek;
        seek.equality = equality;
        seek.text = "ON " + index->definition.name + " " + lookup->text;
        seek.estimate = *estimate;
        seek.source = index_candidates(index, std::move(*lookup), on_edges);
        best = std::move(seek);
    }
    return best;
}

}  // namespace korvane::exec
