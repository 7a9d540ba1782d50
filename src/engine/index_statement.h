// Index statements: CREATE INDEX, CREATE CONSTRAINT ... IS UNIQUE, DROP INDEX, DROP
// CONSTRAINT and SHOW INDEXES, recognised ahead of the query pipeline because they change
// the catalog, not the graph:
//   CREATE INDEX [name] [IF NOT EXISTS] FOR (n:Label) ON (n.prop)
//   CREATE INDEX [name] [IF NOT EXISTS] FOR ()-[r:TYPE]-() ON (r.prop)
//   CREATE CONSTRAINT [name] [IF NOT EXISTS] FOR (n:Label) REQUIRE n.prop IS UNIQUE
//   DROP INDEX name [IF EXISTS]          DROP CONSTRAINT name [IF EXISTS]
//   SHOW INDEXES                         SHOW CONSTRAINTS
#pragma once

#include <optional>
#include <string_view>

#include "common/error.h"
#include "storage/index_catalog.h"

namespace korvane {

struct IndexStatement {
    enum class Kind : uint8_t { Create, Drop, Show };
    Kind kind = Kind::Show;
    IndexDefinition definition;  // Create: all of it; Drop: the name
    bool if_not_exists = false;  // Create
    bool if_exists = false;      // Drop
};

// Nothing when the text is not an index statement; an error when it is one, malformed.
std::optional<Result<IndexStatement>> parse_index_statement(std::string_view text);

}  // namespace korvane
