// Names and listing of log files and snapshots.
#include "wal/wal_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace korvane::wal {
namespace {

// std::from_chars rejects a plus sign, so one is stripped first. An empty rest, trailing
// non-digits or a value past uint64_t's range all give nothing. Example: "+12" gives 12, "12a"
// gives nothing.
std::optional<uint64_t> parse_number(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Entries of `dir` named exactly `name_of(n)` for the number between `prefix` and `suffix`.
std::vector<NumberedFile> list_numbered(const std::filesystem::path& dir, std::string_view prefix,
                                        std::string_view suffix,
                                        std::string (*name_of)(uint64_t)) {
    std::vector<NumberedFile> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return files;
    // The error_code forms never throw: a directory that cannot be listed yields an empty list,
    // and a failed step ends the walk with what was found so far.
    for (auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        auto number = parse_number(std::string_view(name).substr(
            prefix.size(), name.size() - prefix.size() - suffix.size()));
        // The round trip through name_of keeps only canonical names: "wal_12.log" parses to 12,
        // but log_file_name(12) is "wal_00000012.log", so the file is skipped.
        if (number && name_of(*number) == name) files.push_back({it->path(), *number});
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    return files;
}

}  // namespace

std::string log_file_name(uint64_t sequence) {
    char name[32];
    // Pads to at least eight digits and grows beyond that: 12 gives wal_00000012.log, 123456789
    // gives wal_123456789.log.
    std::snprintf(name, sizeof name, "wal_%08llu.log", static_cast<unsigned long long>(sequence));
    return name;
}

std::string snapshot_file_name(uint64_t sequence) {
    char name[40];
    std::snprintf(name, sizeof name, "snapshot_%08llu.kvs",
                  static_cast<unsigned long long>(sequence));
    return name;
}

std::optional<uint64_t> sequence_from_path(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    // Only the stem is examined, without the round-trip check, so unpadded digits such as wal_12
    // are accepted.
    if (!stem.starts_with("wal_")) return std::nullopt;
    return parse_number(std::string_view(stem).substr(4));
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
    // The order is byte-wise, not numeric: wal_123456789.log sorts before wal_99999999.log.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return files;
}

std::vector<NumberedFile> list_own_log_files(const std::filesystem::path& dir) {
    return list_numbered(dir, "wal_", ".log", &log_file_name);
}

std::vector<NumberedFile> list_snapshots(const std::filesystem::path& db_dir) {
    return list_numbered(db_dir, "snapshot_", ".kvs", &snapshot_file_name);
}

uint64_t largest_sequence(const std::filesystem::path& dir) {
    auto files = list_own_log_files(dir);
    // The list is sorted ascending, so its last entry has the largest sequence.
    return files.empty() ? 0 : files.back().sequence;
}

}  // namespace korvane::wal
