// The index catalog file: the definitions of a database directory's indexes, one per line,
// replaced atomically (written to a temporary file, synced, renamed over the old one) on
// every CREATE or DROP. Opening rebuilds each index from the recovered graph.
//
// Line format, fields separated by tabs, with '%', tab and newline escaped as %25, %09, %0A:
//   node|edge <TAB> unique|plain <TAB> name <TAB> label or type <TAB> property
#pragma once

#include <filesystem>
#include <vector>

#include "common/error.h"
#include "storage/index_catalog.h"

namespace korvane {

inline constexpr const char* kIndexCatalogFile = "indexes";

// The definitions in `dir` (none when the file does not exist).
Result<std::vector<IndexDefinition>> read_index_catalog(const std::filesystem::path& dir);
Status write_index_catalog(const std::filesystem::path& dir,
                           const std::vector<IndexDefinition>& definitions);

}  // namespace korvane
