// MemoryBudget: the database's memory budget and its thresholds. Computed at open and kept for
// inspection; nothing spills yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

struct MemoryBudget {
    uint64_t budget = 0;
    std::optional<std::filesystem::path> spill_path;
    uint64_t soft_limit = 0;       // 70 % of budget
    uint64_t evict_threshold = 0;  // 85 %
    uint64_t hard_limit = 0;       // 95 %

    // memory_limit, or 75 % of the machine's memory.
    static MemoryBudget from(std::optional<uint64_t> memory_limit,
                             std::optional<std::filesystem::path> spill_path);
};

// MemTotal of the given meminfo text in bytes, or 1 GiB when it cannot be read.
uint64_t parse_meminfo_total(std::string_view meminfo);
uint64_t detect_system_memory();

}  // namespace korvane
