/*
 * Turns GQL text into tokens. next_token skips white space and comments, records where the token
 * starts, and picks a scanner by the first byte. Each scanner moves position_ past its text and
 * returns a kind. Positions are byte offsets, but columns count characters: advance steps over one
 * decoded UTF-8 sequence and bumps column_ once, and each line feed starts a new line at column 1.
 * Identifier text is checked against a keyword table built once from the names of the first
 * kKeywordCount token kinds, ignoring ASCII case.
 */
#include "gql/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace korvane::gql {

namespace {

struct Decoded {
    char32_t code;
    size_t length;
};

// Decodes one UTF-8 sequence. A malformed or truncated sequence counts as one byte, so the
// lexer always makes progress and stays on a byte it can resume from.
Decoded decode_utf8(std::string_view text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // The lead byte gives the length: 0xC0-0xDF two bytes, 0xE0-0xEF three, 0xF0 and up four. A
    // continuation byte (0x80-0xBF) in lead position gets 0.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // Leads of 0xF8 and above have no length, and a sequence that would run past the end of the
    // text is read as one bad byte.
    if (length == 0 || lead >= 0xF8 || pos + length > text.size()) return {0xFFFD, 1};
    // The mask 0x7F >> length keeps the lead's payload bits: 5 for two bytes, 4 for three, 3 for
    // four. For C3 A9, 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, length};
}

bool is_white_space(char32_t c) {
    // Space, and tab through carriage return (0x09-0x0D).
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return true;
    // Below NEL nothing else counts, so most ASCII returns here without the longer test.
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

struct Keyword {
    std::string_view name;  // "Match": first letter upper case
    TokenKind kind;
};

// Keyword kinds are the first kKeywordCount kinds; their upper-cased names are the keywords.
// Grouped by first letter once, so an identifier costs a few comparisons.
const std::array<std::vector<Keyword>, 26>& keywords_by_letter() {
    static const auto table = [] {
        std::array<std::vector<Keyword>, 26> letters;
        for (int k = 0; k < kKeywordCount; ++k) {
            auto kind = static_cast<TokenKind>(k);
            std::string_view name = token_kind_name(kind);
            // Buckets by the name's upper-case first letter, 'A' giving index 0.
            letters[static_cast<size_t>(name[0] - 'A')].push_back({name, kind});
        }
        return letters;
    }();
    return table;
}

TokenKind keyword_or_identifier(std::string_view text) {
    constexpr size_t kLongestKeyword = 8;  // DISTINCT, OPTIONAL, CONTAINS
    // Text shorter than two or longer than eight characters returns Identifier without any lookup.
    if (text.size() > kLongestKeyword || text.size() < 2) return TokenKind::Identifier;
    // Upper-cases ASCII only; other bytes compare unchanged.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const char first = upper(text[0]);
    if (first < 'A' || first > 'Z') return TokenKind::Identifier;
    for (const auto& keyword : keywords_by_letter()[static_cast<size_t>(first - 'A')]) {
        if (keyword.name.size() != text.size()) continue;
        bool same = true;
        // Starts at index 1 because the bucket already matched the first letter. Both sides are
        // upper-cased because the table's names have lower-case tails.
        for (size_t i = 1; same && i < text.size(); ++i) same = upper(keyword.name[i]) == upper(text[i]);
        if (same) return keyword.kind;
    }
    return TokenKind::Identifier;
}

}  // namespace

char32_t Lexer::current_char() const {
    return at_end() ? 0 : decode_utf8(input_, position_).code;
}

char Lexer::peek_byte(size_t offset) const {
    return position_ + offset < input_.size() ? input_[position_ + offset] : '\0';
}

void Lexer::advance() {
    if (at_end()) return;
    position_ += decode_utf8(input_, position_).length;
    // One column per decoded character, not per byte.
    ++column_;
}

void Lexer::skip_white_space() {
    while (!at_end()) {
        // The fast path moves over plain spaces without decoding them.
        if (input_[position_] == ' ') {  // the common case, without decoding
            ++position_;
            ++column_;
            continue;
        }
        char32_t c = current_char();
        if (c == '/' && peek_byte(1) == '/') {
            while (!at_end() && current_char() != '\n') advance();
            continue;
        }
        if (c == '/' && peek_byte(1) == '*') {
            if (!skip_block_comment()) return;
            continue;
        }
        if (!is_white_space(c)) return;
        advance();
        if (c == '\n') {
            ++line_;
            column_ = 1;
        }
    }
}

bool Lexer::skip_block_comment() {
    size_t close = input_.find("*/", position_ + 2);
    if (close == std::string_view::npos) return false;
    // Walks character by character instead of jumping to the end, so newlines inside the comment
    // still update line and column.
    while (position_ < close + 2) {
        char32_t c = current_char();
        advance();
        if (c == '\n') {
            ++line_;
            column_ = 1;
        }
    }
    return true;
}

Token Lexer::next_token() {
    skip_white_space();
    size_t start = position_;
    // The span starts at the token's first byte, after white space; its end is set once scanning
    // is done.
    SourceSpan span{start, start, line_, column_};
    TokenKind kind = TokenKind::Eof;
    if (!at_end()) {
        // Dispatch looks at a single byte. A non-ASCII lead byte falls through to scan_symbol,
        // which moves over the whole character and returns Error.
        char c = peek_byte();
        if (c == '"' || c == '\'') {
            kind = scan_string();
        } else if (c == '$') {
            kind = scan_parameter();
        } else if (c == '/' && peek_byte(1) == '*') {
            position_ = input_.size();  // an unterminated comment swallows the rest
            kind = TokenKind::Error;
        } else if (c == '`') {
            kind = scan_quoted_name();
        } else if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(peek_byte(1)))) {
            kind = scan_number();
        } else if (is_ascii_letter(c) || c == '_') {
            kind = scan_identifier();
        } else {
            kind = scan_symbol();
        }
    }
    span.end = position_;
    // The token's text is a view into input_, not a copy.
    return Token{kind, input_.substr(start, position_ - start), span};
}

TokenKind Lexer::scan_string() {
    // Either quote kind works, and the other kind inside the string is plain text.
    char quote = peek_byte();
    advance();
    while (!at_end()) {
        char c = peek_byte();
        if (c == quote) {
            advance();
            return TokenKind::String;
        }
        // A backslash also skips the character after it, so \" or \' does not end the string. The
        // escapes themselves are decoded later by decode_string.
        if (c == '\\') advance();
        advance();
    }
    // With no closing quote, the Error token covers the rest of the input.
    return TokenKind::Error;
}

TokenKind Lexer::scan_parameter() {
    // The byte after '$' is read before advancing. A '$' not followed by a letter, digit or '_' is
    // an Error; "$1" is a valid parameter.
    char next = peek_byte(1);
    advance();
    if (!is_ascii_letter(next) && next != '_' && !is_ascii_digit(next)) return TokenKind::Error;
    while (is_word_char(peek_byte())) advance();
    return TokenKind::Parameter;
}

TokenKind Lexer::scan_number() {
    // Handles "0x1F" and "0o17"; upper-case X or O are not recognised as prefixes.
    if (peek_byte() == '0' && (peek_byte(1) == 'x' || peek_byte(1) == 'o')) {
        const bool hex = peek_byte(1) == 'x';
        advance();
        advance();
        auto digit = [hex](char d) {
            return hex ? std::isxdigit(static_cast<unsigned char>(d)) != 0 : (d >= '0' && d <= '7');
        };
        // A prefix with no digits after it, such as "0x", is an Error.
        if (!digit(peek_byte())) return TokenKind::Error;
        while (digit(peek_byte())) advance();
        // A word character right after the digits makes the token an Error, e.g. "0x1G" or "0o78".
        return is_word_char(peek_byte()) ? TokenKind::Error : TokenKind::Integer;
    }
    TokenKind kind = TokenKind::Integer;
    while (is_ascii_digit(peek_byte())) advance();
    // "1..3" is a range: the dot belongs to the next token.
    if (peek_byte() == '.' && is_ascii_digit(peek_byte(1))) {
        kind = TokenKind::Float;
        advance();
        while (is_ascii_digit(peek_byte())) advance();
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        size_t sign = peek_byte(1) == '-' || peek_byte(1) == '+' ? 1 : 0;
        // An exponent needs a digit after the optional sign. For "1e+" the token stops after "1"
        // and has kind Error.
        if (!is_ascii_digit(peek_byte(1 + sign))) return TokenKind::Error;
        kind = TokenKind::Float;
        advance();
        if (sign) advance();
        while (is_ascii_digit(peek_byte())) advance();
    }
    // A number glued to a word, as in "12abc", is an Error rather than two tokens.
    return is_word_char(peek_byte()) ? TokenKind::Error : kind;
}

TokenKind Lexer::scan_quoted_name() {
    advance();
    while (!at_end()) {
        if (peek_byte() == '`') {
            advance();
            // A single backtick closes the name. For a doubled one, the advance below steps over
            // the second backtick and scanning continues.
            if (peek_byte() != '`') return TokenKind::Identifier;
        }
        advance();
    }
    // A quoted name with no closing backtick is an Error that runs to the end of the input.
    return TokenKind::Error;
}

TokenKind Lexer::scan_identifier() {
    // Word characters are ASCII: one byte, one column each.
    const size_t start = position_;
    size_t end = start;
    while (end < input_.size() && is_word_char(input_[end])) ++end;
    column_ += static_cast<uint32_t>(end - start);
    position_ = end;
    return keyword_or_identifier(input_.substr(start, end - start));
}

TokenKind Lexer::scan_symbol() {
    char c = peek_byte();
    // The second character is read before advancing; pair consumes it only when it forms a
    // two-character symbol.
    char next = peek_byte(1);
    advance();
    auto pair = [this](TokenKind kind) {
        advance();
        return kind;
    };
    switch (c) {
        case '-':
            if (next == '>') return pair(TokenKind::Arrow);
            if (next == '-') return pair(TokenKind::DoubleDash);
            return TokenKind::Minus;
        case '<':
            // "<>" gives the same Ne kind as "!=".
            if (next == '>') return pair(TokenKind::Ne);
            if (next == '=') return pair(TokenKind::Le);
            if (next == '-') return pair(TokenKind::LeftArrow);
            return TokenKind::Lt;
        case '>': return next == '=' ? pair(TokenKind::Ge) : TokenKind::Gt;
        // A '!' not followed by '=' is an Error.
        case '!': return next == '=' ? pair(TokenKind::Ne) : TokenKind::Error;
        case '|': return next == '|' ? pair(TokenKind::Concat) : TokenKind::Pipe;
        case '^': return TokenKind::Caret;
        case ';': return TokenKind::Semicolon;
        case '(': return TokenKind::LParen;
        case ')': return TokenKind::RParen;
        case '[': return TokenKind::LBracket;
        case ']': return TokenKind::RBracket;
        case '{': return TokenKind::LBrace;
        case '}': return TokenKind::RBrace;
        case ':': return TokenKind::Colon;
        case ',': return TokenKind::Comma;
        // ".." is the DotDot used in ranges and slices; a single '.' is property access.
        case '.': return next == '.' ? pair(TokenKind::DotDot) : TokenKind::Dot;
        case '=': return next == '~' ? pair(TokenKind::RegexMatch) : TokenKind::Eq;
        case '+': return TokenKind::Plus;
        case '*': return TokenKind::Star;
        case '/': return TokenKind::Slash;
        case '%': return TokenKind::Percent;
        default: return TokenKind::Error;
    }
}

}  // namespace korvane::gql
