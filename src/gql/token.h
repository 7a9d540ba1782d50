// Tokens of the GQL lexer: the kinds, their display names, and the token record.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/source_span.h"

namespace korvane::gql {

// The order is fixed: keywords first, in keyword-table order. A kind's name is also its
// display name in the parser's "Expected {kind}" messages.
enum class TokenKind : uint8_t {
    Match, Return, Where, And, Or, Not, Insert, Delete, Set, Create, Node, Edge, Type, As,
    Distinct, Order, By, Asc, Desc, Skip, Limit, Null, True, False, Detach, Call, Yield, In,
    Like, Is, Case, When, Then, Else, End, Optional, With, Exists,
    Unwind, Union, All, Xor, Starts, Ends, Contains, Merge, Remove, Foreach, On, Explain,
    Profile,
    Integer, Float, String, Identifier,
    Eq, Ne, Lt, Le, Gt, Ge, Plus, Minus, Star, Slash, Percent, Concat, Caret, RegexMatch,
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Colon, Comma, Dot, DotDot, Pipe,
    Semicolon, Arrow, LeftArrow, DoubleDash, Parameter, Eof, Error,
};

inline constexpr int kTokenKindCount = 87;
inline constexpr int kKeywordCount = 51;

// "Match", "RParen", "Eof", ...
std::string_view token_kind_name(TokenKind kind);

// One token. `text` views the query text from span.start to span.end, so a token must not
// outlive the text it was lexed from. Keywords keep their letter case, strings their quotes
// and escapes, parameters their '$', quoted names their backticks. Eof has empty text.
struct Token {
    TokenKind kind = TokenKind::Eof;
    std::string_view text;
    SourceSpan span;
};

}  // namespace korvane::gql
