// Helpers shared by the adapter classes: running algorithms on one read of the committed graph,
// and turning their per-node results into Python objects. Results are converted after the read
// lock is released.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algo/edge_weight.h"
#include "algo/graph_snapshot.h"
#include "algo/parameter_checks.h"
#include "algo/shortest_paths.h"
#include "bindings.h"
#include "engine/store_graph_source.h"

namespace korvane::python {

// Runs f(const ReadView&, const algo::GraphSource&) on the newest committed graph while holding
// the database's shared lock, without the interpreter lock; returns what f returns.
template <typename F>
auto read_graph_view(const Database& db, F&& f) {
    return read_without_gil(db, [&](const ReadView& view) {
        StoreGraphSource source(view);
        return f(view, static_cast<const algo::GraphSource&>(source));
    });
}

// Raises a failed parameter check as ValueError.
inline void require(const algo::ParameterCheck& check) {
    if (!check) throw nb::value_error(check.error().message.c_str());
}

inline algo::PropertyName property_name(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    return std::string_view(*name);
}

inline nb::list node_list(std::span<const NodeId> nodes) {
    nb::list out;
    for (NodeId id : nodes) out.append(nb::int_(id.value));
    return out;
}

// {node id: value} in the order of the results.
template <typename T>
nb::dict node_value_dict(const algo::NodeValues<T>& values) {
    nb::dict out;
    for (const auto& [node, value] : values) {
        if constexpr (std::is_same_v<T, NodeId>) {
            out[nb::int_(node.value)] = nb::int_(value.value);
        } else {
            out[nb::int_(node.value)] = nb::cast(value);
        }
    }
    return out;
}

// (distance, [node ids]) or None.
inline nb::object distance_and_path(const std::optional<algo::WeightedPath>& path) {
    if (!path) return nb::none();
    return nb::make_tuple(path->distance, node_list(path->path));
}

}  // namespace korvane::python
