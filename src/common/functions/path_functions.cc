// Functions over paths: nodes, relationships, and the two the translator calls to build a
// path variable and to keep each edge to one place in a match.
#include <algorithm>

#include "common/functions/function_library.h"

namespace korvane::functions {

namespace {

// The nodes (first = 0) or edges (first = 1) of a path's identifiers, as references.
Value every_other(const ValueList& items, size_t first) {
    ValueList out;
    for (size_t i = first; i < items.size(); i += 2) {
        const auto id = static_cast<uint64_t>(items[i].int_unchecked());
        out.push_back(first == 0 ? Value::node(id) : Value::edge(id));
    }
    return Value::list(std::move(out));
}

// An entity piece's identifier: a reference, or a bare identifier.
std::optional<int64_t> identifier(const Value& v) {
    if (v.is_entity()) return static_cast<int64_t>(v.entity_id_unchecked());
    if (v.is_int()) return v.int_unchecked();
    return std::nullopt;
}

}  // namespace

Result<Value> path_nodes(Args args) {
    if (args[0].is_null()) return Value();
    if (!args[0].is_path()) return argument_error("nodes", args[0]);
    return every_other(args[0].path_unchecked(), 0);
}

Result<Value> path_relationships(Args args) {
    if (args[0].is_null()) return Value();
    if (!args[0].is_path()) return argument_error("relationships", args[0]);
    return every_other(args[0].path_unchecked(), 1);
}

// Pieces: the start node id, then per hop either an edge id and a node id, or a path
// segment that starts at the current end node. Null when any piece is null (a part of an
// optional match that found nothing).
Result<Value> build_path(Args args) {
    std::vector<int64_t> alternating;
    for (size_t i = 0; i < args.size(); ++i) {
        const Value& piece = args[i];
        if (piece.is_null()) return Value();
        if (piece.is_path()) {
            const auto& items = piece.path_unchecked();
            for (size_t k = 1; k < items.size(); ++k) alternating.push_back(items[k].int_unchecked());
        } else if (auto id = identifier(piece)) {
            alternating.push_back(*id);
        } else {
            return argument_error("path", piece);
        }
    }
    return Value::path(std::move(alternating));
}

// True when no edge appears twice among the pieces: edge ids, lists of edge ids, paths.
Result<Value> edges_distinct(Args args) {
    std::vector<int64_t> seen;
    auto add = [&](const Value& v) {
        if (auto id = identifier(v)) seen.push_back(*id);
    };
    for (const Value& piece : args) {
        if (piece.is_list()) {
            for (const Value& item : piece.list_unchecked()) add(item);
        } else if (piece.is_path()) {
            const auto& items = piece.path_unchecked();
            for (size_t k = 1; k < items.size(); k += 2) add(items[k]);
        } else {
            add(piece);
        }
    }
    std::sort(seen.begin(), seen.end());
    return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
}

}  // namespace korvane::functions
