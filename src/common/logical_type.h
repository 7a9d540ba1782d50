// LogicalType: the type of a result column, and the type derived from a literal value.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace korvane {

class LogicalType {
public:
    enum class Kind : uint8_t {
        Any, Bool, Int8, Int16, Int32, Int64, Float32, Float64, String, Timestamp,
        List, Map, Struct, Node, Edge
    };
    using Field = std::pair<std::string, LogicalType>;

    LogicalType(Kind kind = Kind::Any) : kind_(kind) {}
    static LogicalType list(LogicalType element);
    static LogicalType map(LogicalType key, LogicalType value);
    static LogicalType structure(std::vector<Field> fields);

    LogicalType(const LogicalType& other);
    LogicalType& operator=(const LogicalType& other);
    LogicalType(LogicalType&&) noexcept = default;
    LogicalType& operator=(LogicalType&&) noexcept = default;

    Kind kind() const { return kind_; }
    // Element type of a list, key and value types of a map (first and second).
    const std::vector<LogicalType>& children() const { return children_; }
    const std::vector<std::string>& field_names() const { return field_names_; }

    bool operator==(const LogicalType& other) const;
    std::string debug_text() const;

    // The column type of a literal: Bool, Int64, Float64 and Timestamp map to themselves;
    // Null and String give String; Bytes, List and Map give Any.
    static LogicalType of_value(const Value& value);

private:
    Kind kind_;
    std::vector<LogicalType> children_;
    std::vector<std::string> field_names_;  // Struct only, parallel to children_.
};

}  // namespace korvane
