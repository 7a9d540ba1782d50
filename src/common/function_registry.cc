/*
 * Resolves built-in function names to their table rows and maps aggregate and entity kinds back to
 * names. find_function scans one constant table of rows (name, kind, minimum and maximum argument
 * count, evaluator) with a case-insensitive match, and falls back to the temporal functions when
 * no row matches. is_aggregate relies on the declaration order of FunctionKind, and function_name
 * scans the same table for the first row of a kind.
 */
#include "common/function_registry.h"

#include <array>
#include <cctype>

#include "common/functions/function_library.h"
#include "common/functions/temporal_functions.h"

namespace korvane {

namespace {

namespace f = functions;
using K = FunctionKind;

// Names here must be lower case, because equals_ignoring_case lowers only the looked-up text. Only
// Scalar rows carry an evaluator; aggregate and entity rows leave it null and are handled by kind.
// Aliases such as toint and tointeger share one evaluator. A maximum of kAnyCount lifts the upper
// bound, so coalesce takes one or more arguments.
constexpr FunctionInfo kFunctions[] = {
    // aggregates
    {"count", K::Count, 0, 1, nullptr},
    {"sum", K::Sum, 1, 1, nullptr},
    {"avg", K::Avg, 1, 1, nullptr},
    {"min", K::Min, 1, 1, nullptr},
    {"max", K::Max, 1, 1, nullptr},
    {"collect", K::Collect, 1, 1, nullptr},
    {"stdev", K::StDev, 1, 1, nullptr},
    {"stdevp", K::StDevP, 1, 1, nullptr},
    {"percentilecont", K::PercentileCont, 2, 2, nullptr},
    {"percentiledisc", K::PercentileDisc, 2, 2, nullptr},
    // entities
    {"id", K::Id, 1, 1, nullptr},
    {"type", K::Type, 1, 1, nullptr},
    {"labels", K::Labels, 1, 1, nullptr},
    {"keys", K::Keys, 1, 1, nullptr},
    {"properties", K::Properties, 1, 1, nullptr},
    {"startnode", K::StartNode, 1, 1, nullptr},
    {"endnode", K::EndNode, 1, 1, nullptr},
    {"exists", K::Exists, 1, 1, nullptr},
    {"haslabel", K::HasLabel, 2, 2, nullptr},
    // lists and general
    {"size", K::Scalar, 1, 1, f::size},
    {"length", K::Scalar, 1, 1, f::length},
    {"head", K::Scalar, 1, 1, f::head},
    {"last", K::Scalar, 1, 1, f::last},
    {"tail", K::Scalar, 1, 1, f::tail},
    {"range", K::Scalar, 2, 3, f::range},
    {"reverse", K::Scalar, 1, 1, f::reverse},
    {"coalesce", K::Scalar, 1, kAnyCount, f::coalesce},
    // paths; the names with a space are the translator's own and cannot be written
    {"nodes", K::Scalar, 1, 1, f::path_nodes},
    {"relationships", K::Scalar, 1, 1, f::path_relationships},
    {"build path", K::Scalar, 1, kAnyCount, f::build_path},
    {"edges distinct", K::Scalar, 0, kAnyCount, f::edges_distinct},
    // strings
    {"toupper", K::Scalar, 1, 1, f::to_upper},
    {"upper", K::Scalar, 1, 1, f::to_upper},
    {"tolower", K::Scalar, 1, 1, f::to_lower},
    {"lower", K::Scalar, 1, 1, f::to_lower},
    {"trim", K::Scalar, 1, 1, f::trim},
    {"ltrim", K::Scalar, 1, 1, f::ltrim},
    {"rtrim", K::Scalar, 1, 1, f::rtrim},
    {"substring", K::Scalar, 2, 3, f::substring},
    {"left", K::Scalar, 2, 2, f::left},
    {"right", K::Scalar, 2, 2, f::right},
    {"replace", K::Scalar, 3, 3, f::replace},
    {"split", K::Scalar, 2, 2, f::split},
    {"randomuuid", K::Scalar, 0, 0, f::random_uuid},
    // conversions
    {"tointeger", K::Scalar, 1, 1, f::to_integer},
    {"toint", K::Scalar, 1, 1, f::to_integer},
    {"tofloat", K::Scalar, 1, 1, f::to_float},
    {"toboolean", K::Scalar, 1, 1, f::to_boolean},
    {"tobool", K::Scalar, 1, 1, f::to_boolean},
    {"tostring", K::Scalar, 1, 1, f::to_string},
    {"tointegerornull", K::Scalar, 1, 1, f::to_integer_or_null},
    {"tofloatornull", K::Scalar, 1, 1, f::to_float_or_null},
    {"tobooleanornull", K::Scalar, 1, 1, f::to_boolean_or_null},
    {"tostringornull", K::Scalar, 1, 1, f::to_string_or_null},
    // mathematics
    {"abs", K::Scalar, 1, 1, f::abs},
    {"ceil", K::Scalar, 1, 1, f::ceil},
    {"floor", K::Scalar, 1, 1, f::floor},
    {"round", K::Scalar, 1, 1, f::round},
    {"sign", K::Scalar, 1, 1, f::sign},
    {"sqrt", K::Scalar, 1, 1, f::sqrt},
    {"exp", K::Scalar, 1, 1, f::exp},
    {"log", K::Scalar, 1, 1, f::log},
    {"log10", K::Scalar, 1, 1, f::log10},
    {"e", K::Scalar, 0, 0, f::e},
    {"pi", K::Scalar, 0, 0, f::pi},
    {"rand", K::Scalar, 0, 0, f::rand},
    {"sin", K::Scalar, 1, 1, f::sin},
    {"cos", K::Scalar, 1, 1, f::cos},
    {"tan", K::Scalar, 1, 1, f::tan},
    {"asin", K::Scalar, 1, 1, f::asin},
    {"acos", K::Scalar, 1, 1, f::acos},
    {"atan", K::Scalar, 1, 1, f::atan},
    {"atan2", K::Scalar, 2, 2, f::atan2},
    {"degrees", K::Scalar, 1, 1, f::degrees},
    {"radians", K::Scalar, 1, 1, f::radians},
    {"timestamp", K::Scalar, 0, 0, f::timestamp},
};

// Compares the text, lowered byte by byte, against a name that is already lower case, so "CoUnT"
// matches "count". Each byte is cast to unsigned char first because std::tolower is undefined for
// negative char values.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    // Views of different lengths can never match, and the check lets the loop index both views at
    // the same i.
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    }
    return true;
}

}  // namespace

// Rows are tried in table order and the first match wins. A name that is not in the table gets
// whatever the temporal lookup returns for it.
const FunctionInfo* find_function(std::string_view name) {
    for (const auto& info : kFunctions) {
        if (equals_ignoring_case(name, info.name)) return &info;
    }
    return functions::find_temporal_function(name);
}

// This holds only while the aggregate kinds are declared contiguously from Count to
// PercentileDisc; a new aggregate declared outside that span would be reported as non-aggregate.
bool is_aggregate(FunctionKind kind) { return kind >= K::Count && kind <= K::PercentileDisc; }

std::string_view function_name(FunctionKind kind) {
    // Scalar is shared by many rows and Unknown has none, so neither kind has a single name.
    if (kind == K::Scalar || kind == K::Unknown) return "";
    for (const auto& info : kFunctions) {
        if (info.kind == kind) return info.name;
    }
    // A kind with no row in the table ends here with the empty name.
    return "";
}

}  // namespace korvane
