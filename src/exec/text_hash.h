// TextHash: a hash for short texts (group keys such as city names) that reads eight bytes at a
// time and mixes once per word, for the flat maps that group or deduplicate rows by text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvane::exec {

struct TextHash {
    using is_avalanching = void;  // the final mix spreads every bit: the map adds none
    using is_transparent = void;

    size_t operator()(std::string_view text) const noexcept {
        uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
        const char* p = text.data();
        size_t left = text.size();
        for (; left >= 8; p += 8, left -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            h = mix(h ^ word);
        }
        if (left > 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, left);
            h = mix(h ^ word);
        }
        return mix(h);
    }

private:
    // The finaliser of splitmix64.
    static uint64_t mix(uint64_t x) {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
};

}  // namespace korvane::exec
