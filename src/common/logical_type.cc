/*
 * Builds composite logical types and renders and compares them recursively. Parameters live in
 * children_: the element of a list, the key then the value of a map, and the fields of a struct in
 * order. A struct keeps its field names at the same indexes in field_names_. Equality compares
 * kind, children and field names, so two structs with equal field types but different names are
 * unequal.
 */
#include "common/logical_type.h"

namespace korvane {

LogicalType LogicalType::list(LogicalType element) {
    LogicalType t(Kind::List);
    t.children_.push_back(std::move(element));
    return t;
}

LogicalType LogicalType::map(LogicalType key, LogicalType value) {
    LogicalType t(Kind::Map);
    t.children_.push_back(std::move(key));
    t.children_.push_back(std::move(value));
    return t;
}

LogicalType LogicalType::structure(std::vector<Field> fields) {
    LogicalType t(Kind::Struct);
    // Names and types are moved pairwise so that index i of field_names_ and children_ describes
    // the same field.
    for (auto& [name, type] : fields) {
        t.field_names_.push_back(std::move(name));
        t.children_.push_back(std::move(type));
    }
    return t;
}

// Copying duplicates the whole tree of children, each child copied through this same constructor.
LogicalType::LogicalType(const LogicalType& other)
    : kind_(other.kind_), children_(other.children_), field_names_(other.field_names_) {}

LogicalType& LogicalType::operator=(const LogicalType& other) {
    if (this != &other) {
        kind_ = other.kind_;
        children_ = other.children_;
        field_names_ = other.field_names_;
    }
    return *this;
}

bool LogicalType::operator==(const LogicalType& other) const {
    return kind_ == other.kind_ && children_ == other.children_ &&
           field_names_ == other.field_names_;
}

std::string LogicalType::debug_text() const {
    // Indexed by the numeric value of Kind, so this list must stay in the enum's order.
    static constexpr const char* names[] = {"Any",     "Bool",   "Int8",      "Int16", "Int32",
                                            "Int64",   "Float32", "Float64",  "String",
                                            "Timestamp", "List", "Map",       "Struct", "Node",
                                            "Edge"};
    std::string out = names[static_cast<int>(kind_)];
    if (children_.empty()) return out;
    out += "(";
    // Children print in order and recursively, for example Map(String, Int64), or Struct(a: Int64,
    // b: String) for a struct.
    for (size_t i = 0; i < children_.size(); ++i) {
        if (i) out += ", ";
        if (kind_ == Kind::Struct) out += field_names_[i] + ": ";
        out += children_[i].debug_text();
    }
    return out + ")";
}

LogicalType LogicalType::of_value(const Value& value) {
    // Each case returns a Kind, which becomes a childless type through the non-explicit
    // constructor.
    switch (value.kind()) {
        case Value::Kind::Bool: return Kind::Bool;
        case Value::Kind::Int64: return Kind::Int64;
        case Value::Kind::Float64: return Kind::Float64;
        case Value::Kind::Timestamp: return Kind::Timestamp;
        case Value::Kind::Null:
        case Value::Kind::String: return Kind::String;
        default: return Kind::Any;
    }
}

}  // namespace korvane
