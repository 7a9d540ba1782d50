// Property index look-ups the planner draws from a predicate: which conjunct an index on
// a variable's property can serve, the candidates it yields at run time, and an estimate.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exec/node_seek_operator.h"
#include "plan/logical_expression.h"
#include "storage/index_catalog.h"

namespace korvane::exec {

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

bool is_property_of(const plan::LogicalExpression& e, plan::VariableId variable);
// The constant items of a list constant; nothing when an item is not constant.
std::optional<std::vector<Value>> list_items(const plan::LogicalExpression& list);
// The look-up `e` asks of `variable`'s property; nothing when it asks none an index serves.
std::optional<IndexLookup> lookup_of(const plan::LogicalExpression& e, plan::VariableId variable);
// The conjuncts of `e`, left to right.
void conjuncts(const plan::LogicalExpression& e,
               std::vector<const plan::LogicalExpression*>& out);
// Candidates from the index, plus every entity of its kind the writer changed or created
// (the index holds committed values only).
CandidateSource index_candidates(const CatalogIndex* index, IndexLookup lookup, bool on_edges);
// Whether a value can meet the look-up's conjunct: false only when it surely cannot (a value
// of another kind than a range's bound, outside it, unequal to every value asked ...).
bool lookup_admits(const IndexLookup& lookup, const Value& value);
// lookup_admits as one callable, with number bounds compared directly.
std::function<bool(const Value&)> admits_test(IndexLookup lookup);
// Candidates the look-up finds among committed values; nothing when it cannot be served.
std::optional<double> committed_candidates(const IndexLookup& lookup, const PropertyIndex& index);

}  // namespace korvane::exec
