// The expression grammar's precedence table: which token starts which binary operator at
// which level, lowest precedence first. The parser climbs it; adding an operator is a row.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

#include "gql/syntax_tree.h"
#include "gql/token.h"

namespace korvane::gql {

// Levels, loosest first. NOT and the signs are prefixes at their level; postfix operators
// (property, index, slice, label test) bind tightest.
enum ExpressionLevel : int {
    kOrLevel, kXorLevel, kAndLevel, kNotLevel, kComparisonLevel, kPredicateLevel,
    kAdditiveLevel, kMultiplicativeLevel, kPowerLevel, kSignLevel, kPostfixLevel
};

struct BinaryRule {
    TokenKind token;
    TokenKind second;  // the second keyword of STARTS WITH / ENDS WITH, else Eof
    BinaryOperator op;
    int level;
};

inline constexpr BinaryRule kBinaryRules[] = {
    {TokenKind::Or, TokenKind::Eof, BinaryOperator::Or, kOrLevel},
    {TokenKind::Xor, TokenKind::Eof, BinaryOperator::Xor, kXorLevel},
    {TokenKind::And, TokenKind::Eof, BinaryOperator::And, kAndLevel},
    {TokenKind::Eq, TokenKind::Eof, BinaryOperator::Eq, kComparisonLevel},
    {TokenKind::Ne, TokenKind::Eof, BinaryOperator::Ne, kComparisonLevel},
    {TokenKind::Lt, TokenKind::Eof, BinaryOperator::Lt, kComparisonLevel},
    {TokenKind::Le, TokenKind::Eof, BinaryOperator::Le, kComparisonLevel},
    {TokenKind::Gt, TokenKind::Eof, BinaryOperator::Gt, kComparisonLevel},
    {TokenKind::Ge, TokenKind::Eof, BinaryOperator::Ge, kComparisonLevel},
    {TokenKind::In, TokenKind::Eof, BinaryOperator::In, kPredicateLevel},
    {TokenKind::Starts, TokenKind::With, BinaryOperator::StartsWith, kPredicateLevel},
    {TokenKind::Ends, TokenKind::With, BinaryOperator::EndsWith, kPredicateLevel},
    {TokenKind::Contains, TokenKind::Eof, BinaryOperator::Contains, kPredicateLevel},
    {TokenKind::RegexMatch, TokenKind::Eof, BinaryOperator::Regex, kPredicateLevel},
    {TokenKind::Plus, TokenKind::Eof, BinaryOperator::Add, kAdditiveLevel},
    {TokenKind::Minus, TokenKind::Eof, BinaryOperator::Sub, kAdditiveLevel},
    {TokenKind::Star, TokenKind::Eof, BinaryOperator::Mul, kMultiplicativeLevel},
    {TokenKind::Slash, TokenKind::Eof, BinaryOperator::Div, kMultiplicativeLevel},
    {TokenKind::Percent, TokenKind::Eof, BinaryOperator::Mod, kMultiplicativeLevel},
    {TokenKind::Caret, TokenKind::Eof, BinaryOperator::Pow, kPowerLevel},
};

// For each token kind, the index of the rule it starts, or -1 (each token starts one).
inline constexpr auto kRuleOfToken = [] {
    std::array<int8_t, kTokenKindCount> table{};
    table.fill(-1);
    for (size_t i = 0; i < std::size(kBinaryRules); ++i) {
        table[static_cast<size_t>(kBinaryRules[i].token)] = static_cast<int8_t>(i);
    }
    return table;
}();

// The rule a token starts, if any.
inline const BinaryRule* binary_rule(TokenKind token) {
    int8_t index = kRuleOfToken[static_cast<size_t>(token)];
    return index < 0 ? nullptr : &kBinaryRules[index];
}

inline bool is_comparison(BinaryOperator op) {
    return op == BinaryOperator::Eq || op == BinaryOperator::Ne || op == BinaryOperator::Lt ||
           op == BinaryOperator::Le || op == BinaryOperator::Gt || op == BinaryOperator::Ge;
}

}  // namespace korvane::gql
