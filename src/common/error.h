// Error: the one error value every fallible engine operation returns, with its display texts.
// Errors are plain values moved to the caller; only the binding layer turns them into
// exceptions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "common/ids.h"
#include "common/source_span.h"

namespace korvane {

struct StorageError {
    enum class Kind : uint8_t { Corruption, Full, InvalidWalEntry, RecoveryFailed, CheckpointFailed };
    Kind kind;
    std::string text;
    std::string display() const;
};

struct TransactionError {
    enum class Kind : uint8_t { Aborted, Conflict, WriteConflict, Deadlock, Timeout, ReadOnly,
                                InvalidState };
    Kind kind;
    std::string text;
    std::string display() const;
};

enum class QueryErrorKind : uint8_t { Lexer, Syntax, Semantic, Optimization, Execution };
const char* display_text(QueryErrorKind kind);

struct QueryError {
    QueryErrorKind kind = QueryErrorKind::Execution;
    std::string message;
    std::optional<SourceSpan> span;
    std::optional<std::string> source;
    std::optional<std::string> hint;
    // The kind, the message and, with a span and the source, the line with a caret under it.
    std::string display() const;
};

class Error {
public:
    enum class Kind : uint8_t {
        NodeNotFound, EdgeNotFound, PropertyNotFound, LabelNotFound, TypeMismatch,
        InvalidValue, Transaction, Storage, Query, Serialization, Io, Internal, Closed
    };

    static Error node_not_found(NodeId id);
    static Error edge_not_found(EdgeId id);
    static Error property_not_found(std::string name);
    static Error label_not_found(std::string name);
    static Error type_mismatch(std::string expected, std::string found);
    static Error invalid_value(std::string text);
    static Error transaction(TransactionError error);
    static Error storage(StorageError error);
    static Error query(QueryError error);
    static Error serialization(std::string text);
    static Error io(std::error_code code);
    static Error io(std::string description);
    static Error internal(std::string text);
    // A change asked of a database after close(): "Database is closed".
    static Error database_closed();

    Kind kind() const { return kind_; }
    const QueryError* query_error() const { return std::get_if<QueryError>(&detail_); }
    const TransactionError* transaction_error() const {
        return std::get_if<TransactionError>(&detail_);
    }
    const StorageError* storage_error() const { return std::get_if<StorageError>(&detail_); }
    // "Node not found: 5", "Query error: syntax error: ...", ...
    std::string display() const;

private:
    Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;  // the variant's own text (already formatted for simple variants)
    std::variant<std::monostate, StorageError, TransactionError, QueryError> detail_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace korvane
