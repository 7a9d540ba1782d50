#include "gql/literal_text.h"

#include <charconv>
#include <cstdint>

namespace korvane::gql {

namespace {

// Inputs come from four hex digits, so they are at most 0xFFFF and three bytes are always enough;
// 0xE9 becomes C3 A9.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::optional<std::string> decode_string(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out += body[i];
            continue;
        }
        // A backslash at the very end of the body fails.
        if (++i == body.size()) return std::nullopt;
        switch (body[i]) {
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t code = 0;
                if (i + 4 >= body.size()) return std::nullopt;
                auto hex = body.substr(i + 1, 4);
                auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                if (hex.size() != 4 || ec != std::errc() || end != hex.data() + 4) {
                    return std::nullopt;
                }
                if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;  // lone surrogate
                append_utf8(out, code);
                // Skips the four digits; the loop's ++i then moves past the last of them.
                i += 4;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}


std::string decode_name(std::string_view text) {
    // Text not starting with a backtick is returned unchanged.
    if (text.size() < 2 || text.front() != '`') return std::string(text);
    std::string out;
    std::string_view body = text.substr(1, text.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        // For a doubled backtick, one is kept and the second is skipped.
        if (body[i] == '`' && i + 1 < body.size() && body[i + 1] == '`') ++i;
    }
    return out;
}

}  // namespace korvane::gql
