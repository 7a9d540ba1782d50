// The evaluators of the scalar built-in functions, one family per file. Each takes its
// arguments as values (null included) and returns the result or a type error. Strings count
// characters (Unicode code points), not bytes.
#pragma once

#include <span>

#include "common/error.h"
#include "common/value.h"

namespace korvane::functions {

using Args = std::span<const Value>;

// string_functions.cc
Result<Value> to_upper(Args args);
Result<Value> to_lower(Args args);
Result<Value> trim(Args args);
Result<Value> ltrim(Args args);
Result<Value> rtrim(Args args);
Result<Value> substring(Args args);
Result<Value> left(Args args);
Result<Value> right(Args args);
Result<Value> replace(Args args);
Result<Value> split(Args args);
Result<Value> random_uuid(Args args);

// list_functions.cc
Result<Value> size(Args args);
Result<Value> length(Args args);
Result<Value> head(Args args);
Result<Value> last(Args args);
Result<Value> tail(Args args);
Result<Value> range(Args args);
Result<Value> reverse(Args args);
Result<Value> coalesce(Args args);
Result<Value> keys(Args args);

// path_functions.cc
Result<Value> path_nodes(Args args);
Result<Value> path_relationships(Args args);
Result<Value> build_path(Args args);
Result<Value> edges_distinct(Args args);

// math_functions.cc
Result<Value> abs(Args args);
Result<Value> ceil(Args args);
Result<Value> floor(Args args);
Result<Value> round(Args args);
Result<Value> sign(Args args);
Result<Value> sqrt(Args args);
Result<Value> exp(Args args);
Result<Value> log(Args args);
Result<Value> log10(Args args);
Result<Value> e(Args args);
Result<Value> pi(Args args);
Result<Value> rand(Args args);
Result<Value> sin(Args args);
Result<Value> cos(Args args);
Result<Value> tan(Args args);
Result<Value> asin(Args args);
Result<Value> acos(Args args);
Result<Value> atan(Args args);
Result<Value> atan2(Args args);
Result<Value> degrees(Args args);
Result<Value> radians(Args args);
Result<Value> timestamp(Args args);

// conversion_functions.cc
Result<Value> to_integer(Args args);
Result<Value> to_float(Args args);
Result<Value> to_boolean(Args args);
Result<Value> to_string(Args args);
Result<Value> to_integer_or_null(Args args);
Result<Value> to_float_or_null(Args args);
Result<Value> to_boolean_or_null(Args args);
Result<Value> to_string_or_null(Args args);

// Shared by the families: a type error naming the function and the kind it got.
std::unexpected<Error> argument_error(std::string_view function, const Value& got);
// The text as code points and back.
std::u32string code_points(std::string_view text);
std::string utf8(std::u32string_view text);

}  // namespace korvane::functions
