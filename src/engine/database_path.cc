/*
 * Validates a database directory's path before anything on disk is touched: its text first, then
 * what one status query finds there.
 */
#include "engine/database_path.h"

#include <string>

namespace korvane {

Status check_database_path(const std::filesystem::path& dir) {
    const std::string& text = dir.native();
    if (text.empty()) return fail(Error::invalid_value("Database path is empty"));
    if (text.find('\0') != std::string::npos) {
        return fail(Error::invalid_value("Database path contains a NUL character"));
    }
    std::error_code ec;
    // When the status query fails, the status reports nothing existing, so the path passes this
    // check.
    auto status = std::filesystem::status(dir, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        return fail(Error::io("Database path is not a directory: \"" + text + "\""));
    }
    return {};
}

}  // namespace korvane
