// List functions, and the general ones that read lists, strings and maps.
#include <algorithm>

#include "common/functions/function_library.h"
#include "common/query_memory.h"

namespace korvane::functions {

namespace {

// Elements of range() beyond this are refused: the list would not fit in memory.
constexpr int64_t kMaxRangeLength = int64_t{1} << 28;

}  // namespace

// Strings count code points, so "héllo" has size 5 although it takes 6 bytes.
Result<Value> size(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (v.is_list()) return Value(static_cast<int64_t>(v.list_unchecked().size()));
    if (v.is_string()) return Value(static_cast<int64_t>(code_points(v.text_unchecked()).size()));
    return argument_error("size", v);
}

// The length of a path is its number of edges.
Result<Value> length(Args args) {
    const Value& v = args[0];
    // A path holds alternating node and edge identifiers, node first, so a path of node, edge,
    // node has 3 items and length 1. Anything else is measured by size, and its error then names
    // size.
    if (v.is_path()) return Value(static_cast<int64_t>(v.path_unchecked().size() / 2));
    return size(args);
}

Result<Value> head(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (!v.is_list()) return argument_error("head", v);
    // An empty list gives null, just as a null argument does.
    return v.list_unchecked().empty() ? Value() : v.list_unchecked().front();
}

Result<Value> last(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (!v.is_list()) return argument_error("last", v);
    return v.list_unchecked().empty() ? Value() : v.list_unchecked().back();
}

Result<Value> tail(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (!v.is_list()) return argument_error("tail", v);
    const auto& items = v.list_unchecked();
    if (items.empty()) return Value::list({});
    // The first element is dropped, so [1, 2, 3] gives [2, 3].
    return Value::list(ValueList(items.begin() + 1, items.end()));
}

Result<Value> range(Args args) {
    // Every argument must be an integer, and a null argument is a type error here.
    for (const auto& arg : args) {
        if (!arg.is_int()) return argument_error("range", arg);
    }
    const int64_t start = args[0].int_unchecked();
    const int64_t end = args[1].int_unchecked();
    const int64_t step = args.size() > 2 ? args[2].int_unchecked() : 1;
    if (step == 0) return fail(Error::invalid_value("range() takes a step other than 0"));
    ValueList items;
    // Counted in 128 bits: start and end may be the extremes of 64.
    __int128 count = (static_cast<__int128>(end) - start) / step + 1;
    // The division truncates toward zero. range(0, 10, 3) counts 10/3+1 = 4 items (0, 3, 6, 9),
    // range(10, 0, -3) counts -10/-3+1 = 4 (10, 7, 4, 1), and range(5, 1) counts -4+1 = -3, which
    // gives an empty list.
    if (count <= 0) return Value::list({});
    // The length cap is checked before the memory budget, and both are checked before anything is
    // allocated.
    if (count > kMaxRangeLength) return fail(Error::invalid_value("range() is too long"));
    if (auto ok = check_query_memory(static_cast<uint64_t>(count) * sizeof(Value)); !ok) {
        return fail(ok.error());
    }
    items.reserve(static_cast<size_t>(count));
    // Each item is start + i * step computed in 128 bits; it lies between start and end, so the
    // cast back to 64 bits keeps its value.
    for (__int128 i = 0; i < count; ++i) items.emplace_back(static_cast<int64_t>(start + i * step));
    return Value::list(std::move(items));
}

Result<Value> reverse(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (v.is_list()) {
        // The list is copied and then reversed. Strings are reversed by code point, so multi-byte
        // characters stay whole.
        ValueList items = v.list_unchecked();
        std::reverse(items.begin(), items.end());
        return Value::list(std::move(items));
    }
    if (v.is_string()) {
        std::u32string chars = code_points(v.text_unchecked());
        std::reverse(chars.begin(), chars.end());
        return Value(std::string_view(utf8(chars)));
    }
    return argument_error("reverse", v);
}

Result<Value> coalesce(Args args) {
    for (const auto& arg : args) {
        // The first non-null argument is returned, and all-null arguments give null.
        if (!arg.is_null()) return arg;
    }
    return Value();
}

Result<Value> keys(Args args) {
    const Value& v = args[0];
    if (v.is_null()) return Value();
    if (!v.is_map()) return argument_error("keys", v);
    ValueList names;
    // Keys come out in the map's own iteration order.
    for (const auto& [key, value] : v.map_unchecked()) names.emplace_back(key.name());
    return Value::list(std::move(names));
}

}  // namespace korvane::functions
