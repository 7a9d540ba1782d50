// String functions; positions and lengths count characters.
#include <algorithm>
#include <random>
#include <string>

#include "common/functions/function_library.h"
#include "common/query_memory.h"
#include "common/value_type_name.h"

namespace korvane::functions {

namespace {

// Matches the ASCII space plus the control characters from tab through carriage return (9 to 13);
// other Unicode spaces are not trimmed.
bool is_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text argument `i`, or nothing for null; a type error for anything else.
Result<std::optional<std::string_view>> text_arg(std::string_view function, Args args, size_t i) {
    // The outer Result carries the type error and the inner optional is empty for null, so callers
    // check both levels.
    if (args[i].is_null()) return std::optional<std::string_view>();
    if (!args[i].is_string()) return argument_error(function, args[i]);
    return std::optional<std::string_view>(args[i].text_unchecked());
}

// Returns the same two-level result for an integer argument; a float such as 2.0 is a type error.
Result<std::optional<int64_t>> int_arg(std::string_view function, Args args, size_t i) {
    if (args[i].is_null()) return std::optional<int64_t>();
    if (!args[i].is_int()) return argument_error(function, args[i]);
    return std::optional<int64_t>(args[i].int_unchecked());
}

template <typename Map>
Result<Value> map_text(std::string_view function, Args args, Map map) {
    // Null text gives null; otherwise the text is copied into a std::string before map receives
    // it.
    auto text = text_arg(function, args, 0);
    if (!text) return fail(text.error());
    if (!*text) return Value();
    return Value(std::string_view(map(std::string(**text))));
}

// Maps each byte through the C library's case functions. In the default "C" locale only ASCII
// letters change, and each byte of a multi-byte character is passed through separately.
std::string ascii_case(std::string text, bool upper) {
    for (auto& c : text) {
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Works on code points so both ends move by whole characters. An all-space text gives the empty
// string because the two indexes meet.
std::string trimmed(std::string_view text, bool front, bool back) {
    std::u32string chars = code_points(text);
    size_t start = 0;
    size_t end = chars.size();
    while (front && start < end && is_space(chars[start])) ++start;
    while (back && end > start && is_space(chars[end - 1])) --end;
    return utf8(std::u32string_view(chars).substr(start, end - start));
}

}  // namespace

// The message names the function with "()" and gives the type name of the value it received.
std::unexpected<Error> argument_error(std::string_view function, const Value& got) {
    return fail(Error::type_mismatch("a suitable argument for " + std::string(function) + "()",
                                     std::string(value_type_name(got))));
}

// The lead byte alone fixes the length: below 0x80 one byte, from 0xF0 four, from 0xE0 three,
// otherwise two. Its payload bits are masked with 0x7F >> length. For "é" (C3 A9) this gives 0xC3
// & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. Continuation bytes past the end of the text are not
// read.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound on the number of code points, so one reservation is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

// Encodes each code point into one to four bytes according to its range; for example, 0xE9 gives
// C3 A9.
std::string utf8(std::u32string_view text) {
    std::string out;
    // One byte per code point is reserved, and longer characters grow the string beyond that.
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Result<Value> to_upper(Args args) {
    return map_text("toUpper", args, [](std::string t) { return ascii_case(std::move(t), true); });
}
Result<Value> to_lower(Args args) {
    return map_text("toLower", args, [](std::string t) { return ascii_case(std::move(t), false); });
}
Result<Value> trim(Args args) {
    return map_text("trim", args, [](std::string t) { return trimmed(t, true, true); });
}
Result<Value> ltrim(Args args) {
    return map_text("lTrim", args, [](std::string t) { return trimmed(t, true, false); });
}
Result<Value> rtrim(Args args) {
    return map_text("rTrim", args, [](std::string t) { return trimmed(t, false, true); });
}

Result<Value> substring(Args args) {
    auto text = text_arg("substring", args, 0);
    if (!text) return fail(text.error());
    auto start = int_arg("substring", args, 1);
    if (!start) return fail(start.error());
    std::optional<int64_t> length;
    if (args.size() > 2) {
        auto given = int_arg("substring", args, 2);
        if (!given) return fail(given.error());
        // A null length makes the result null at once, after the type checks of the first two
        // arguments but before a null text or start is looked at.
        if (!*given) return Value();
        length = *given;
    }
    if (!*text || !*start) return Value();
    // A negative start or length is refused; nulls were already handled above.
    if (**start < 0 || (length && *length < 0)) {
        return fail(Error::invalid_value("substring() takes non-negative start and length"));
    }
    std::u32string chars = code_points(**text);
    // A start past the end gives the empty string, and substr also clamps the count, so
    // substring("hello", 3, 10) gives "lo".
    size_t from = std::min<size_t>(static_cast<size_t>(**start), chars.size());
    size_t count = length ? static_cast<size_t>(*length) : chars.size();
    return Value(std::string_view(utf8(std::u32string_view(chars).substr(from, count))));
}

Result<Value> left(Args args) {
    auto text = text_arg("left", args, 0);
    if (!text) return fail(text.error());
    auto count = int_arg("left", args, 1);
    if (!count) return fail(count.error());
    if (!*text) return Value();
    // A null length is refused with the same error as a negative one, whereas substring gives null
    // for it. A null text is checked first and gives null.
    if (!*count || **count < 0) return fail(Error::invalid_value("left() takes a non-negative length"));
    std::u32string chars = code_points(**text);
    return Value(std::string_view(utf8(std::u32string_view(chars).substr(0, static_cast<size_t>(**count)))));
}

Result<Value> right(Args args) {
    auto text = text_arg("right", args, 0);
    if (!text) return fail(text.error());
    auto count = int_arg("right", args, 1);
    if (!count) return fail(count.error());
    if (!*text) return Value();
    if (!*count || **count < 0) return fail(Error::invalid_value("right() takes a non-negative length"));
    std::u32string chars = code_points(**text);
    // Clamping to the character count keeps chars.size() - n from wrapping, so right("abc", 5)
    // gives "abc".
    size_t n = std::min<size_t>(static_cast<size_t>(**count), chars.size());
    return Value(std::string_view(utf8(std::u32string_view(chars).substr(chars.size() - n))));
}

Result<Value> replace(Args args) {
    // All three arguments must be strings. Any null gives null, but only after the earlier
    // arguments have been type-checked.
    for (size_t i = 0; i < 3; ++i) {
        auto text = text_arg("replace", args, i);
        if (!text) return fail(text.error());
        if (!*text) return Value();
    }
    std::string text(args[0].text_unchecked());
    std::string_view search = args[1].text_unchecked();
    std::string_view with = args[2].text_unchecked();
    // An empty search returns the text unchanged, which also keeps the matching loops from finding
    // the empty string at the same position forever.
    if (search.empty()) return Value(std::string_view(text));
    // The result can be far larger than its arguments: it must fit the budget before it is built.
    uint64_t matches = 0;
    // Matches are counted without overlap, resuming after each one. "aaa" with search "aa" has one
    // match, so replacing it with "b" gives size 3 - 2 + 1 = 2 and the result "ba".
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
        ++matches;
        at += search.size();
    }
    const uint64_t size = text.size() - matches * search.size() + matches * with.size();
    if (auto ok = check_query_memory(size); !ok) return fail(ok.error());
    std::string out;
    out.reserve(size);
    // The second pass finds the same matches and copies the text between them; the tail after the
    // last match is appended when the loop exits.
    for (size_t at = 0;;) {
        size_t found = text.find(search, at);
        if (found == std::string::npos) {
            out.append(text, at);
            break;
        }
        out.append(text, at, found - at);
        out.append(with);
        at = found + search.size();
    }
    return Value(std::string_view(out));
}

Result<Value> split(Args args) {
    for (size_t i = 0; i < 2; ++i) {
        auto text = text_arg("split", args, i);
        if (!text) return fail(text.error());
        if (!*text) return Value();
    }
    std::string_view text = args[0].text_unchecked();
    std::string_view separator = args[1].text_unchecked();
    ValueList parts;
    if (separator.empty()) {
        // An empty separator splits the text into single characters, so "añb" gives "a", "ñ", "b".
        for (char32_t c : code_points(text)) parts.emplace_back(std::string_view(utf8({&c, 1})));
        return Value::list(std::move(parts));
    }
    for (size_t at = 0;;) {
        size_t found = text.find(separator, at);
        // Passing npos as the count takes the rest of the text, so a trailing separator yields a
        // final empty part: "a,b," gives "a", "b", "". An empty text gives one empty part.
        parts.emplace_back(text.substr(at, found == std::string_view::npos ? found : found - at));
        if (found == std::string_view::npos) break;
        at = found + separator.size();
    }
    return Value::list(std::move(parts));
}

Result<Value> random_uuid(Args) {
    // Uses a per-thread generator as rand does, and two draws supply the 128 bits of the
    // identifier.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    uint64_t high = generator();
    uint64_t low = generator();
    // Bits 12 to 15 of high form the first digit of the third group, so that group always starts
    // with 4.
    high = (high & ~0xF000ull) | 0x4000ull;                    // version 4
    // The top two bits of low become 10, so the fourth group starts with 8, 9, a or b.
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
    // The buffer holds 36 characters in 8-4-4-4-12 form plus the terminating null that snprintf
    // writes.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return Value(std::string_view(text, 36));
}

}  // namespace korvane::functions
