// Names and listing of log files.
#include "wal/wal_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace korvane::wal {

std::string log_file_name(uint64_t sequence) {
    char name[32];
    std::snprintf(name, sizeof name, "wal_%08llu.log", static_cast<unsigned long long>(sequence));
    return name;
}

std::optional<uint64_t> sequence_from_path(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    if (!stem.starts_with("wal_")) return std::nullopt;
    std::string_view digits = std::string_view(stem).substr(4);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::vector<std::filesystem::path> list_log_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return files;
    for (auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".log") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return files;
}

uint64_t largest_sequence(const std::filesystem::path& dir) {
    uint64_t largest = 0;
    for (const auto& file : list_log_files(dir)) {
        largest = std::max(largest, sequence_from_path(file).value_or(0));
    }
    return largest;
}

}  // namespace korvane::wal
