// Decoding of the text of string literals and quoted names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::gql {

// The text between a string literal's quotes with its escapes decoded; nothing on a bad
// escape sequence.
std::optional<std::string> decode_string(std::string_view body);

// The name inside `backticks`, a doubled backtick read as one; other text unchanged.
std::string decode_name(std::string_view text);

}  // namespace korvane::gql
