/*
 * Checks the text rendering of QueryError and of nested Error values: a kind and message header,
 * then, when a span and source exist, a location line with line and column, the quoted source line
 * and carets under the span, plus an optional help hint. syntax_error builds a syntax error with a
 * fixed message from a source and span.
 */
#include <gtest/gtest.h>

#include "common/error.h"

namespace korvane {
namespace {

QueryError syntax_error(std::string source, SourceSpan span) {
    return QueryError{QueryErrorKind::Syntax, "Expected RETURN", span, std::move(source), {}};
}

TEST(QueryErrorDisplay, RendersTheLineWithCarets) {
    auto e = syntax_error("MATCH (n) RTURN n", {10, 15, 1, 11});
    EXPECT_EQ(e.display(),
              "syntax error: Expected RETURN\n"
              "  --> query:1:11\n"
              "   |\n"
              " 1 | MATCH (n) RTURN n\n"
              "   |           ^^^^^");
}

// Without a span or without a source, only the header line is rendered.
TEST(QueryErrorDisplay, EdgeCases) {
    QueryError no_span{QueryErrorKind::Semantic, "bad", {}, std::string("x"), {}};
    EXPECT_EQ(no_span.display(), "semantic error: bad");
    QueryError no_source{QueryErrorKind::Semantic, "bad", SourceSpan{0, 1, 1, 1}, {}, {}};
    EXPECT_EQ(no_source.display(), "semantic error: bad");

    // An empty span, from offset 1 to 1, renders no carets, only the padding.
    EXPECT_EQ(syntax_error("abc", {1, 1, 1, 2}).display(),
              "syntax error: Expected RETURN\n  --> query:1:2\n   |\n 1 | abc\n   |  ");
    EXPECT_EQ(syntax_error("a\r\nb\nc", {5, 6, 3, 1}).display(),
              "syntax error: Expected RETURN\n  --> query:3:1\n   |\n 3 | c\n   | ^");
    EXPECT_EQ(syntax_error("a\r\nb", {0, 1, 1, 1}).display(),
              "syntax error: Expected RETURN\n  --> query:1:1\n   |\n 1 | a\n   | ^");

    auto past_end = syntax_error("a\nb\nc", {0, 1, 5, 1});
    past_end.hint = "try this";
    EXPECT_EQ(past_end.display(),
              "syntax error: Expected RETURN\n  --> query:5:1\n   |\n  help: try this");
}

// Nested storage and transaction errors prefix their category before the inner kind's text.
TEST(ErrorDisplay, NestedVariants) {
    EXPECT_EQ(Error::transaction({TransactionError::Kind::InvalidState, "Transaction not found"})
                  .display(),
              "Transaction error: Invalid transaction state: Transaction not found");
    EXPECT_EQ(Error::storage({StorageError::Kind::Corruption, "WAL checksum mismatch"}).display(),
              "Storage error: Storage corruption: WAL checksum mismatch");
    EXPECT_EQ(Error::node_not_found(NodeId{5}).display(), "Node not found: 5");
    EXPECT_EQ(Error::type_mismatch("Int64", "String").display(),
              "Type mismatch: expected Int64, found String");
}

}  // namespace
}  // namespace korvane
