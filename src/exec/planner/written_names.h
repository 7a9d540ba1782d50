// The labels, edge types and property keys a statement writes, entered in the store's
// dictionaries before any operator is planned: a later clause of the same statement that
// reads one of them (MATCH (n:New) after CREATE (:New)) resolves it like any other name.
#pragma once

#include "plan/logical_operator.h"
#include "storage/lpg_store.h"

namespace korvane::exec {

void register_written_names(const plan::LogicalOperator& root, LpgStore& store);

}  // namespace korvane::exec
