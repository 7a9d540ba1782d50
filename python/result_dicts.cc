/*
 * Builds Python dicts mapping node ids to unsigned numbers and keeps, per result kind, the last
 * dict with the values it was built from. uints rebuilds that dict, or extends and rewrites it
 * when the old nodes are a prefix of the new ones, then hands out a copy. Results above the size
 * limit are built fresh and clear the kept entry. Any failing CPython call raises python_error,
 * and uints then clears the kept entry.
 */
#include "result_dicts.h"

namespace nb = nanobind;

namespace korvane::python {
namespace {

nb::object steal(PyObject* object) {
    // A null pointer from a CPython call means a Python error is already set, which python_error
    // carries.
    if (!object) throw nb::python_error();
    return nb::steal(object);
}
nb::object py_uint(uint64_t v) { return steal(PyLong_FromUnsignedLongLong(v)); }

// Sized for its entries up front, so that filling it rehashes at most once (where CPython
// still offers the call).
nb::dict presized_dict(size_t entries) {
#if PY_VERSION_HEX < 0x030D0000
    return nb::borrow<nb::dict>(steal(_PyDict_NewPresized(static_cast<Py_ssize_t>(entries))));
#else
    (void)entries;
    return nb::dict();
#endif
}

// Component and core numbers repeat across many nodes: one int object per distinct small
// number.
class SharedInts {
public:
    nb::object get(uint64_t v) {
        // Numbers from 2^20 up get a fresh object each time. Smaller ones grow the cache to v + 1
        // slots, so a single 1000 allocates 1001 slots.
        if (v >= kShared) return py_uint(v);
        if (v >= cache_.size()) cache_.resize(v + 1);
        if (!cache_[v].is_valid()) cache_[v] = py_uint(v);
        return cache_[v];
    }

private:
    static constexpr uint64_t kShared = 1 << 20;
    std::vector<nb::object> cache_;
};

void set_item(nb::handle dict, NodeId node, const nb::object& value) {
    if (PyDict_SetItem(dict.ptr(), py_uint(node.value).ptr(), value.ptr()) != 0) {
        throw nb::python_error();
    }
}

nb::dict copy_of(nb::handle dict) {
    return nb::borrow<nb::dict>(steal(PyDict_Copy(dict.ptr())));
}

}  // namespace

nb::dict uint_dict(const algo::NodeValues<uint64_t>& values) {
    SharedInts ints;
    nb::dict dict = presized_dict(values.size());
    // A node listed twice keeps its later value.
    for (const auto& [node, value] : values) set_item(dict, node, ints.get(value));
    return dict;
}

nb::dict ResultDicts::uints(ResultKind kind, const algo::NodeValues<uint64_t>& values) {
    Last& last = last_[static_cast<size_t>(kind)];
    if (values.size() > kMaxKeptEntries) {
        // The kept entry is cleared too, so a later small result cannot extend stale values.
        last = Last{};
        return uint_dict(values);
    }
    try {
        // Last nodes [1, 2] and new nodes [1, 2, 3] are rewritten in place, while new nodes [2, 1]
        // rebuild the dict.
        if (last.dict.is_valid() && extends_nodes(last, values)) {
            rewrite_changed(last, values);
        } else {
            last = Last{};
            last.dict = uint_dict(values);
            last.values = values;
        }
        // Callers get a copy, so their changes never reach the kept dict.
        return copy_of(last.dict);
    } catch (...) {
        last = Last{};  // a half-rewritten dict must not be reused
        throw;
    }
}

bool ResultDicts::extends_nodes(const Last& last,
                                const algo::NodeValues<uint64_t>& values) const {
    if (last.values.size() > values.size()) return false;
    for (size_t i = 0; i < last.values.size(); ++i) {
        // Only node ids are compared here. Values may differ.
        if (last.values[i].first != values[i].first) return false;
    }
    return true;
}

void ResultDicts::rewrite_changed(Last& last, const algo::NodeValues<uint64_t>& values) {
    if (last.values == values) return;
    SharedInts ints;
    const size_t kept = last.values.size();
    for (size_t i = 0; i < kept; ++i) {
        const auto& [node, value] = values[i];
        // Unchanged values are skipped, so identical results touch no entries.
        if (last.values[i].second == value) continue;
        set_item(last.dict, node, ints.get(value));
        last.values[i].second = value;
    }
    for (size_t i = kept; i < values.size(); ++i) {
        set_item(last.dict, values[i].first, ints.get(values[i].second));
        last.values.push_back(values[i]);
    }
}

}  // namespace korvane::python
