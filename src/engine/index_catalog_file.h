// The index catalog file that earlier versions kept beside the log: the definitions of a
// directory's indexes, one per line. Index changes now go through the log and the snapshots
// like every other change; opening a directory that still has this file moves its definitions
// into the log and then removes it.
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
Status remove_index_catalog_file(const std::filesystem::path& dir);

}  // namespace korvane
