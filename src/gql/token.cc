/*
 * Maps each token kind to its display name by indexing a fixed table with the kind's numeric
 * value.
 */
#include "gql/token.h"

#include <array>

namespace korvane::gql {

namespace {

// Entries follow the TokenKind enumeration order exactly. A list shorter than kTokenKindCount
// would fill the tail with empty views, so a new kind needs its name at the same position.
constexpr std::array<std::string_view, kTokenKindCount> kNames = {
    "Match", "Return", "Where", "And", "Or", "Not", "Insert", "Delete", "Set", "Create",
    "Node", "Edge", "Type", "As", "Distinct", "Order", "By", "Asc", "Desc", "Skip", "Limit",
    "Null", "True", "False", "Detach", "Call", "Yield", "In", "Like", "Is", "Case", "When",
    "Then", "Else", "End", "Optional", "With", "Exists",
    "Unwind", "Union", "All", "Xor", "Starts", "Ends", "Contains", "Merge", "Remove",
    "Foreach", "On", "Explain", "Profile",
    "Integer", "Float", "String", "Identifier",
    "Eq", "Ne", "Lt", "Le", "Gt", "Ge", "Plus", "Minus", "Star", "Slash", "Percent", "Concat",
    "Caret", "RegexMatch",
    "LParen", "RParen", "LBracket", "RBracket", "LBrace", "RBrace", "Colon", "Comma", "Dot",
    "DotDot", "Pipe", "Semicolon",
    "Arrow", "LeftArrow", "DoubleDash", "Parameter", "Eof", "Error",
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
    // The kind's underlying value is used as the index, so the enum and the table must stay
    // aligned.
    return kNames[static_cast<size_t>(kind)];
}

}  // namespace korvane::gql
