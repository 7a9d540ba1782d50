// Run-time errors placed at the expression that raised them.
#include <gtest/gtest.h>

#include "exec/error_position.h"

namespace korvane::exec {
namespace {

const SourceSpan kMinus{10, 11, 1, 11};

// positioned turns a type mismatch into an Execution query error at the span and keeps the
// mismatch text as its message.
TEST(ErrorPosition, ATypeErrorBecomesAnExecutionErrorAtTheSpan) {
    Error placed = positioned(Error::type_mismatch("a number", "String"), kMinus);
    ASSERT_NE(placed.query_error(), nullptr);
    EXPECT_EQ(placed.query_error()->kind, QueryErrorKind::Execution);
    EXPECT_EQ(placed.query_error()->message, "Type mismatch: expected a number, found String");
    EXPECT_EQ(placed.query_error()->span, kMinus);
}

// Errors of other kinds, and any error given an empty span, come back with the same kind and
// display text.
TEST(ErrorPosition, OtherErrorsAndEmptySpansAreLeftAlone) {
    struct Case {
        Error error;
        SourceSpan span;
    };
    const Case cases[] = {
        {Error::invalid_value("Division by zero"), kMinus},
        {Error::internal("broken"), kMinus},
        {Error::type_mismatch("a number", "String"), SourceSpan{}},
    };
    for (const auto& c : cases) {
        Error out = positioned(c.error, c.span);
        EXPECT_EQ(out.kind(), c.error.kind());
        EXPECT_EQ(out.display(), c.error.display());
    }
}

// An error that is already placed keeps its span, so the outer span is ignored.
TEST(ErrorPosition, TheInnermostPlacementWins) {
    Error inner = positioned(Error::type_mismatch("a number", "String"), kMinus);
    Error outer = positioned(inner, SourceSpan{0, 6, 1, 1});
    EXPECT_EQ(outer.query_error()->span, kMinus);
}

// with_source attaches the query text, so the rendered error shows one caret under column 11.
TEST(ErrorPosition, TheSourceRendersTheCaret) {
    Error placed = positioned(Error::type_mismatch("a number", "String"), kMinus);
    Error sourced = with_source(placed, "RETURN 'a' - 1");
    const std::string text = sourced.query_error()->display();
    EXPECT_NE(text.find("--> query:1:11"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "   |           ^");
    // A second source does not replace the first; an unplaced error gains none.
    EXPECT_EQ(*with_source(sourced, "other").query_error()->source, "RETURN 'a' - 1");
    EXPECT_EQ(with_source(Error::internal("x"), "q").display(), Error::internal("x").display());
}

}  // namespace
}  // namespace korvane::exec
