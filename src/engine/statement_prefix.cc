/*
 * Strips a leading EXPLAIN or PROFILE keyword and turns a plan profile into EXPLAIN's result rows
 * or PROFILE's per-operator figures. Only the first token is lexed to find the prefix. Both
 * outputs take each operator's indented line from tree_text.
 */
#include "engine/statement_prefix.h"

#include <cmath>

#include "gql/lexer.h"

namespace korvane {

StatementPrefix split_statement_prefix(std::string_view text) {
    StatementPrefix prefix{StatementMode::Run, std::string(text)};
    gql::Lexer lexer(text);
    const gql::Token first = lexer.next_token();
    if (first.kind == gql::TokenKind::Explain) prefix.mode = StatementMode::Explain;
    else if (first.kind == gql::TokenKind::Profile) prefix.mode = StatementMode::Profile;
    else return prefix;
    // end is the offset just past the keyword in the original text. Overwriting that many
    // characters with spaces keeps the body's length: "  PROFILE MATCH" gives end 9, and its first
    // nine characters become blanks.
    const size_t end = static_cast<size_t>(first.text.data() - text.data()) + first.text.size();
    prefix.body.replace(0, end, end, ' ');
    return prefix;
}

QueryResult explain_rows(const exec::PlanProfile& profile) {
    QueryResult result;
    result.columns = {"operator", "estimated_rows"};
    result.column_types = {LogicalType::Kind::String, LogicalType::Kind::Int64};
    for (size_t i = 0; i < profile.operators().size(); ++i) {
        // Estimates are rounded to the nearest whole number before conversion, so 2.5 becomes 3
        // and 2.4 becomes 2.
        const double estimate = std::round(profile.operators()[i].estimated_rows);
        result.rows.push_back({Value(profile.tree_text(i)), Value(static_cast<int64_t>(estimate))});
    }
    return result;
}

std::vector<OperatorStats> operator_stats(const exec::PlanProfile& profile) {
    std::vector<OperatorStats> stats;
    for (size_t i = 0; i < profile.operators().size(); ++i) {
        const exec::OperatorProfile& entry = profile.operators()[i];
        // Self time is converted from nanoseconds to milliseconds, so 2500000 ns reads as 2.5.
        stats.push_back({profile.tree_text(i), entry.estimated_rows, profile.rows_in(i),
                         entry.rows_out, static_cast<double>(profile.self_nanos(i)) / 1e6});
    }
    return stats;
}

}  // namespace korvane
