// SourceSpan: where a token sits in the query text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

struct SourceSpan {
    size_t start = 0;   // byte offset of the first byte
    size_t end = 0;     // byte offset one past the last byte
    uint32_t line = 1;  // 1-based
    uint32_t column = 1;  // 1-based, counted in characters
    bool operator==(const SourceSpan&) const = default;
};

}  // namespace korvane
