/*
 * Each error variant's display maps its kind to a fixed prefix or sentence. The Error factories
 * compose the category text once, at construction, into text_, so Error::display only returns that
 * string. The transaction, storage and query factories also keep the structured value in detail_
 * for the accessors. QueryError::display uses source_line to quote the line the span points at,
 * with carets beneath it.
 */
#include "common/error.h"

#include <string_view>
#include <vector>

namespace korvane {

std::string StorageError::display() const {
    switch (kind) {
        case Kind::Corruption: return "Storage corruption: " + text;
        case Kind::Full: return "Storage is full";
        case Kind::InvalidWalEntry: return "Invalid WAL entry: " + text;
        case Kind::RecoveryFailed: return "Recovery failed: " + text;
        case Kind::CheckpointFailed: return "Checkpoint failed: " + text;
    }
    // Reached only for a kind value outside the enumerators; the bare text is returned.
    return text;
}

std::string TransactionError::display() const {
    switch (kind) {
        case Kind::Aborted: return "Transaction aborted";
        case Kind::Conflict: return "Transaction conflict";
        case Kind::WriteConflict: return "Write conflict: " + text;
        case Kind::Deadlock: return "Deadlock detected";
        case Kind::Timeout: return "Transaction timeout";
        // A given text replaces the default sentence instead of being appended to it.
        case Kind::ReadOnly: return text.empty() ? "Cannot write in read-only transaction" : text;
        case Kind::InvalidState: return "Invalid transaction state: " + text;
    }
    return text;
}

const char* display_text(QueryErrorKind kind) {
    switch (kind) {
        case QueryErrorKind::Lexer: return "lexer error";
        case QueryErrorKind::Syntax: return "syntax error";
        case QueryErrorKind::Semantic: return "semantic error";
        case QueryErrorKind::Optimization: return "optimization error";
        case QueryErrorKind::Execution: return "execution error";
    }
    // Same fallback for a value outside the enumerators.
    return "";
}

namespace {

// The line-th line of text (1-based; 0 counts as 1), without its line ending.
std::optional<std::string_view> source_line(std::string_view text, uint32_t line) {
    uint32_t skip = line > 1 ? line - 1 : 0;
    size_t pos = 0;
    for (uint32_t i = 0; i < skip; ++i) {
        size_t newline = text.find('\n', pos);
        // The text has fewer lines than asked for.
        if (newline == std::string_view::npos) return std::nullopt;
        pos = newline + 1;
    }
    // Also absent when the wanted line would start at the very end, as after a final newline or in
    // empty text.
    if (pos >= text.size()) return std::nullopt;
    size_t newline = text.find('\n', pos);
    std::string_view result =
        text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
    // Only a \r right before a \n is dropped, so a CRLF line loses its \r but a \r ending the text
    // stays.
    if (newline != std::string_view::npos && !result.empty() && result.back() == '\r') {
        result.remove_suffix(1);
    }
    return result;
}

}  // namespace

std::string QueryError::display() const {
    std::string out = std::string(display_text(kind)) + ": " + message;
    // The location block needs both the span and the query text; a span alone adds nothing.
    if (span && source) {
        out += "\n  --> query:" + std::to_string(span->line) + ":" + std::to_string(span->column);
        if (auto line = source_line(*source, span->line)) {
            out += "\n   |";
            out += "\n " + std::to_string(span->line) + " | " + std::string(*line);
            out += "\n   | ";
            // Column is 1-based, so column - 1 spaces come first, and column 0 or 1 adds none.
            // Example: column 5, start 10, end 13 give four spaces and then three carets.
            if (span->column > 1) out.append(span->column - 1, ' ');
            // One caret for each unit of end - start; an empty or reversed span prints none.
            if (span->end > span->start) out.append(span->end - span->start, '^');
        }
    }
    // The hint is added with or without a location.
    if (hint) out += "\n   |\n  help: " + *hint;
    return out;
}

Error Error::node_not_found(NodeId id) {
    return Error(Kind::NodeNotFound, "Node not found: " + display_text(id));
}
Error Error::edge_not_found(EdgeId id) {
    return Error(Kind::EdgeNotFound, "Edge not found: " + display_text(id));
}
Error Error::property_not_found(std::string name) {
    return Error(Kind::PropertyNotFound, "Property not found: " + name);
}
Error Error::label_not_found(std::string name) {
    return Error(Kind::LabelNotFound, "Label not found: " + name);
}
Error Error::type_mismatch(std::string expected, std::string found) {
    return Error(Kind::TypeMismatch, "Type mismatch: expected " + expected + ", found " + found);
}
Error Error::invalid_value(std::string text) {
    return Error(Kind::InvalidValue, "Invalid value: " + text);
}
Error Error::transaction(TransactionError error) {
    // text_ takes the display of error as it is now; detail_ keeps the structured value for
    // transaction_error().
    Error e(Kind::Transaction, "Transaction error: " + error.display());
    e.detail_ = std::move(error);
    return e;
}
Error Error::storage(StorageError error) {
    Error e(Kind::Storage, "Storage error: " + error.display());
    e.detail_ = std::move(error);
    return e;
}
Error Error::query(QueryError error) {
    Error e(Kind::Query, "Query error: " + error.display());
    e.detail_ = std::move(error);
    return e;
}
Error Error::serialization(std::string text) {
    return Error(Kind::Serialization, "Serialization error: " + text);
}
// The code's message becomes the description, so both overloads share one format.
Error Error::io(std::error_code code) { return io(code.message()); }
Error Error::io(std::string description) { return Error(Kind::Io, "I/O error: " + description); }
Error Error::internal(std::string text) { return Error(Kind::Internal, "Internal error: " + text); }

Error Error::database_closed() { return Error(Kind::Closed, "Database is closed"); }

// The text was fixed when the factory ran.
std::string Error::display() const { return text_; }

}  // namespace korvane
