/*
 * Derives the memory budget and its three thresholds, reading the machine's total memory from
 * /proc/meminfo when no limit is given.
 */
#include "engine/memory_budget.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane {
namespace {

constexpr uint64_t kFallbackMemory = uint64_t{1} << 30;

uint64_t percent(uint64_t value, unsigned pct) {
    // Goes through double and truncates: 70 % of 10 gives 7.
    return static_cast<uint64_t>(static_cast<double>(value) * pct / 100.0);
}

}  // namespace

uint64_t parse_meminfo_total(std::string_view meminfo) {
    std::istringstream lines{std::string(meminfo)};
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first MemTotal line counts; its second word, in KiB, must be all digits, so
        // "16384" gives 16777216 bytes and anything else gives the 1 GiB fallback.
        if (line.compare(0, 9, "MemTotal:") != 0) continue;
        std::istringstream words(line);
        std::string key, kib;
        words >> key >> kib;
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(kib.data(), kib.data() + kib.size(), value);
        if (ec != std::errc() || end != kib.data() + kib.size() || kib.empty()) {
            return kFallbackMemory;
        }
        return value * 1024;
    }
    return kFallbackMemory;
}

uint64_t detect_system_memory() {
    std::ifstream file("/proc/meminfo");
    if (!file) return kFallbackMemory;
    std::stringstream text;
    text << file.rdbuf();
    return parse_meminfo_total(text.str());
}

MemoryBudget MemoryBudget::from(std::optional<uint64_t> memory_limit,
                                std::optional<std::filesystem::path> spill_path) {
    MemoryBudget b;
    // An explicit limit is used unchanged; otherwise the budget is 75 % of the machine, for
    // example 12 GiB of 16 GiB, and the thresholds are taken from it.
    b.budget = memory_limit ? *memory_limit : percent(detect_system_memory(), 75);
    b.spill_path = std::move(spill_path);
    b.soft_limit = percent(b.budget, 70);
    b.evict_threshold = percent(b.budget, 85);
    b.hard_limit = percent(b.budget, 95);
    return b;
}

}  // namespace korvane
