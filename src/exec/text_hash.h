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
        for (; left > 8; p += 8, left -= 8) h = mix(h ^ load<uint64_t>(p));
        return mix(mix(h ^ tail(p, left)));
    }

private:
    template <typename Word>
    static uint64_t load(const char* p) {
        Word word;
        std::memcpy(&word, p, sizeof(Word));
        return word;
    }

    // The last 1 to 8 bytes as one word, with fixed-size loads only: a copy of a variable
    // length into a local would be a call, and its narrow stores stall the wide reload. The
    // loads overlap; with the length mixed in, the word still tells the bytes apart.
    static uint64_t tail(const char* p, size_t left) {
        if (left >= 4) return load<uint32_t>(p) | load<uint32_t>(p + left - 4) << 32;
        if (left == 0) return 0;
        const auto byte = [p](size_t i) {
            return static_cast<uint64_t>(static_cast<uint8_t>(p[i]));
        };
        return byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
    }

    // The finaliser of splitmix64.
    static uint64_t mix(uint64_t x) {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
};

}  // namespace korvane::exec
