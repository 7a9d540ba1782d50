// Cardinality estimates: the rows an operator is expected to yield, from the store's counts
// (nodes, nodes per label, edges, edge types) and fixed selectivities for predicates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plan/logical_operator.h"

namespace korvane {
class LpgStore;
}

namespace korvane::exec {

// Nodes carrying `label` (every node without one).
double label_cardinality(const LpgStore& store, const std::optional<std::string>& label);
// `inputs`: the estimates of the operator's inputs, in order.
double estimate_rows(const plan::LogicalOperator& op, const std::vector<double>& inputs,
                     const LpgStore& store);
// The estimate of a whole subtree.
double estimate_subtree(const plan::LogicalOperator& op, const LpgStore& store);
// True when the subtree creates, changes or deletes anything.
bool writes_anything(const plan::LogicalOperator& op);

}  // namespace korvane::exec
