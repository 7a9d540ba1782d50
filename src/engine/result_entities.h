// ResultEntities: copies of the nodes and edges that a query result's Node and Edge columns
// refer to, read on the snapshot the query itself saw.
#pragma once

#include <vector>

#include "engine/query_result.h"
#include "storage/graph_records.h"
#include "storage/read_view.h"

namespace korvane {

struct ResultEntities {
    std::vector<Node> nodes;  // first occurrence first, each once
    std::vector<Edge> edges;
};

// Every distinct integer of the result's Node columns that names a node visible in `view`,
// likewise for Edge columns; nulls and other values are skipped.
ResultEntities extract_entities(const QueryResult& result, const ReadView& view);

}  // namespace korvane
