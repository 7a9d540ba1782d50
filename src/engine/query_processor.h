// The query pipeline's entry: GQL text and parameters in, a QueryResult out. Compiles the
// text, substitutes the parameters, plans the physical operators over the caller's snapshot
// and pulls every chunk into rows. Changes (INSERT, DELETE) are recorded in `writes`, which
// the caller commits or drops; the store is touched only for identifier allocation and
// dictionary entries. The caller holds the database's shared lock throughout.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/value.h"
#include "engine/query_result.h"

namespace korvane {

class LpgStore;
class ReadView;
class WriteSet;

using QueryParameters = std::vector<std::pair<std::string, Value>>;

Result<QueryResult> run_query(std::string_view text, const QueryParameters& params,
                              const ReadView& view, LpgStore& store, WriteSet& writes);

}  // namespace korvane
