// ResultDicts: per-node algorithm results as Python dicts {node id: value}, and the last dict of
// each kind of result kept per database. A result over the same nodes as the last one of its
// kind, or over those and nodes after them, is a copy of that dict with only the changed and
// added entries written, since copying a dict costs a fraction of filling one entry by entry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nanobind/nanobind.h>

#include "algo/graph_snapshot.h"

namespace korvane::python {

// A fresh dict of node ids to unsigned numbers, in the order of `values`; one int object is
// shared by every entry holding the same small number.
nanobind::dict uint_dict(const algo::NodeValues<uint64_t>& values);

enum class ResultKind : uint8_t { kComponents, kCoreNumbers };

class ResultDicts {
public:
    // Equal in content to uint_dict(values); the caller owns the returned dict.
    nanobind::dict uints(ResultKind kind, const algo::NodeValues<uint64_t>& values);

private:
    struct Last {
        algo::NodeValues<uint64_t> values;
        nanobind::object dict;  // a dict, never handed out (callers get copies); null when none
    };
    // Larger results are not kept: the copy would hold as much memory as the result.
    static constexpr size_t kMaxKeptEntries = size_t{1} << 20;

    // The last result's nodes are the first ones of `values`, in the same order.
    bool extends_nodes(const Last& last, const algo::NodeValues<uint64_t>& values) const;
    void rewrite_changed(Last& last, const algo::NodeValues<uint64_t>& values);

    std::array<Last, 2> last_;
};

}  // namespace korvane::python
