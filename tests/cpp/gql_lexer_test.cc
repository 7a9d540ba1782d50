/*
 * Drives the GQL lexer over short inputs and checks each token's kind, text and source span.
 * lex_all pulls tokens with next_token up to and including the first Eof, and describe renders the
 * tokens before it as "Kind:text" pairs for compact expectations. The tests lean on the order of
 * TokenKind: keywords first, counted by kKeywordCount, then Integer, with Error last. Spans are
 * byte offsets plus a line and column that count characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gql/lexer.h"

namespace korvane::gql {
namespace {

std::vector<Token> lex_all(std::string_view text) {
    Lexer lexer(text);
    std::vector<Token> tokens;
    // This ends only if the lexer reaches Eof. MalformedUtf8NeverStalls depends on that.
    do {
        tokens.push_back(lexer.next_token());
    } while (tokens.back().kind != TokenKind::Eof);
    return tokens;
}

// "Kind:text" for each token before Eof.
std::string describe(std::string_view text) {
    std::string out;
    for (const auto& token : lex_all(text)) {
        if (token.kind == TokenKind::Eof) break;
        if (!out.empty()) out += ' ';
        out += std::string(token_kind_name(token.kind)) + ":" + std::string(token.text);
    }
    return out;
}

TEST(Lexer, EveryKeywordIsCaseInsensitiveAndKeepsItsText) {
    // Each keyword kind is tried in upper case, in lower case and in its name's own spelling, such
    // as "Match". The token text must keep exactly the spelling given.
    for (int k = 0; k < kKeywordCount; ++k) {
        auto kind = static_cast<TokenKind>(k);
        std::string upper(token_kind_name(kind));
        for (auto& c : upper) c = static_cast<char>(std::toupper(c));
        std::string lower = upper;
        for (auto& c : lower) c = static_cast<char>(std::tolower(c));
        for (const auto& text : {upper, lower, std::string(token_kind_name(kind))}) {
            auto token = Lexer(text).next_token();
            EXPECT_EQ(token.kind, kind) << text;
            EXPECT_EQ(token.text, text);
        }
    }
}

TEST(Lexer, KindNamesFollowTheFixedOrder) {
    EXPECT_EQ(token_kind_name(TokenKind::Match), "Match");
    EXPECT_EQ(token_kind_name(TokenKind::Exists), "Exists");
    // Integer comes right after the last keyword, and Error is the last kind of all.
    EXPECT_EQ(static_cast<int>(TokenKind::Integer), kKeywordCount);
    EXPECT_EQ(token_kind_name(TokenKind::RParen), "RParen");
    EXPECT_EQ(static_cast<int>(TokenKind::Error), kTokenKindCount - 1);
    EXPECT_EQ(token_kind_name(TokenKind::Error), "Error");
}

TEST(Lexer, OperatorsAndPunctuation) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // The longest operator is taken from the left, so "-->" splits as "--" then ">". "<--" gives
    // "<-" then "-", and "1..3" keeps 1 an Integer. An unclosed block comment, and a backtick with
    // no closing mate, each take the rest of the text as one Error.
    const Case cases[] = {
        {"= <> < <= > >=", "Eq:= Ne:<> Lt:< Le:<= Gt:> Ge:>="},
        {"+ - * / % ||", "Plus:+ Minus:- Star:* Slash:/ Percent:% Concat:||"},
        {"()[]{}:,.", "LParen:( RParen:) LBracket:[ RBracket:] LBrace:{ RBrace:} Colon:: "
                      "Comma:, Dot:."},
        {"a->b", "Identifier:a Arrow:-> Identifier:b"},
        {"a-->b", "Identifier:a DoubleDash:-- Gt:> Identifier:b"},
        {"a<--b", "Identifier:a LeftArrow:<- Minus:- Identifier:b"},
        {"!= =~ ^ | .. ;", "Ne:!= RegexMatch:=~ Caret:^ Pipe:| DotDot:.. Semicolon:;"},
        {"1..3", "Integer:1 DotDot:.. Integer:3"},
        {"a // to the end\nb /* in\nline */ c", "Identifier:a Identifier:b Identifier:c"},
        {"`a b` `x``y`", "Identifier:`a b` Identifier:`x``y`"},
        {"/* open", "Error:/* open"},
        {"# & ? ~ @ ` \\", "Error:# Error:& Error:? Error:~ Error:@ Error:` \\"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.text), c.expected) << c.text;
}

TEST(Lexer, NumbersIdentifiersAndParameters) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // A trailing dot does not make a float ("3." is Integer then Dot), but a leading one does
    // (".5"). "12abc" and "1e" give an Error number, after which the letters start an Identifier.
    const Case cases[] = {
        {"3.14 3. 42", "Float:3.14 Integer:3 Dot:. Integer:42"},
        {".5 1e3 2.5E-2 0x1F 0o17", "Float:.5 Float:1e3 Float:2.5E-2 Integer:0x1F Integer:0o17"},
        {"1.2.3", "Float:1.2 Float:.3"},
        {"12abc 0x 1e", "Error:12 Identifier:abc Error:0x Error:1 Identifier:e"},
        {"_x1 x_Y", "Identifier:_x1 Identifier:x_Y"},
        {"$name1 $_p", "Parameter:$name1 Parameter:$_p"},
        {"$1", "Parameter:$1"},
        {"$", "Error:$"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.text), c.expected) << c.text;
}

TEST(Lexer, StringLiterals) {
    // Token text is the raw source, with quotes and backslashes kept. A string that runs to the
    // end of the text without closing, even after a backslash, becomes one Error.
    EXPECT_EQ(describe(R"('it\'s')"), R"(String:'it\'s')");
    EXPECT_EQ(describe(R"("say \"hi\"" 'a')"), R"(String:"say \"hi\"" String:'a')");
    EXPECT_EQ(describe("'mixed \" quote'"), "String:'mixed \" quote'");
    EXPECT_EQ(describe("\"abc"), "Error:\"abc");
    EXPECT_EQ(describe("'ab\\"), "Error:'ab\\");
    // A line feed inside a literal does not advance the line counter.
    auto tokens = lex_all("'h\xC3\xA9\nllo' x");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].kind, TokenKind::String);
    EXPECT_EQ(tokens[1].span.line, 1u);
    EXPECT_EQ(tokens[1].span.column, 10u);
}

TEST(Lexer, SpansCountLinesAndCharacters) {
    auto tokens = lex_all("\n   MATCH (n)");
    EXPECT_EQ(tokens[0].span, (SourceSpan{4, 9, 2, 4}));
    EXPECT_EQ(tokens[1].span, (SourceSpan{10, 11, 2, 10}));
    // A no-break space is white space of one column; é outside a string is one Error token
    // of two bytes.
    tokens = lex_all("a\xC2\xA0" "b \xC3\xA9 c");
    // Bytes and columns part here: b is at byte 3 but column 3. é takes bytes 5 to 7 and one
    // column, so c is at byte 8 and column 7.
    EXPECT_EQ(tokens[1].span, (SourceSpan{3, 4, 1, 3}));
    EXPECT_EQ(tokens[2].kind, TokenKind::Error);
    EXPECT_EQ(tokens[2].span, (SourceSpan{5, 7, 1, 5}));
    EXPECT_EQ(tokens[3].span, (SourceSpan{8, 9, 1, 7}));
    // Unicode white space beyond Latin-1 (U+3000, U+2028).
    EXPECT_EQ(describe("a\xE3\x80\x80" "b\xE2\x80\xA8" "c"), "Identifier:a Identifier:b Identifier:c");
}

TEST(Lexer, EofRepeatsAtTheEnd) {
    for (std::string_view text : {"", "  \t", "x\n"}) {
        Lexer lexer(text);
        Token last;
        do last = lexer.next_token(); while (last.kind != TokenKind::Eof);
        EXPECT_TRUE(last.text.empty());
        EXPECT_EQ(last.span.start, text.size());
        EXPECT_EQ(last.span.end, text.size());
        auto again = lexer.next_token();
        EXPECT_EQ(again.kind, TokenKind::Eof);
        EXPECT_EQ(again.span, last.span);
    }
    EXPECT_EQ(lex_all("x\n").back().span.line, 2u);
}

TEST(Lexer, MalformedUtf8NeverStalls) {
    std::string text = "\xFF\xC3 \xE2\x82";
    // Stray and cut-off bytes must still let the lexer move forward, so Eof is reached at the very
    // end of the text.
    auto tokens = lex_all(text);
    EXPECT_EQ(tokens.back().kind, TokenKind::Eof);
    EXPECT_EQ(tokens.back().span.start, text.size());
}

}  // namespace
}  // namespace korvane::gql
