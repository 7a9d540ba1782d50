// The checks a database directory's path passes before anything on disk is created or opened.
#pragma once

#include <filesystem>

#include "common/error.h"

namespace korvane {

// Refuses an empty path, a path with a NUL character (the operating system would cut it there
// and open another directory) and a path that names something other than a directory. Touches
// nothing on disk.
Status check_database_path(const std::filesystem::path& dir);

}  // namespace korvane
