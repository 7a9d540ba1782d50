// Lexer: turns GQL text into tokens, one at a time, tracking line and column.
// It never fails: input that starts no token becomes a token of kind Error, which the parser
// reports at its position.
#pragma once

#include <cstdint>
#include <string_view>

#include "gql/token.h"

namespace korvane::gql {

class Lexer {
public:
    // `input` is borrowed and must outlive the lexer and every token it returns.
    explicit Lexer(std::string_view input) : input_(input) {}

    // The next token; after the end of the input, Eof tokens at the input's length forever.
    Token next_token();

    // The character code at the current position, or 0 at the end (a NUL byte also reads 0).
    char32_t current_char() const;

private:
    // Each leaves the position after the scanned text and returns the kind scanned.
    TokenKind scan_number();
    TokenKind scan_identifier();
    TokenKind scan_string();
    TokenKind scan_parameter();
    TokenKind scan_symbol();
    // `name`, a doubled backtick standing for one.
    TokenKind scan_quoted_name();

    // White space and comments.
    void skip_white_space();
    // Moves past a /* ... */ comment; false, without moving, when it never closes.
    bool skip_block_comment();
    // Moves over one character (a whole UTF-8 sequence); no-op at the end.
    void advance();
    bool at_end() const { return position_ >= input_.size(); }
    // The byte at position + offset, or 0 past the end.
    char peek_byte(size_t offset = 0) const;

    std::string_view input_;
    size_t position_ = 0;  // always on a character boundary
    uint32_t line_ = 1;
    uint32_t column_ = 1;
};

}  // namespace korvane::gql
