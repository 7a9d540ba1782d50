// Algorithms: the Python class that runs the graph algorithms against a database's committed
// graph and converts their results into plain Python objects.
#pragma once

#include <memory>

#include <nanobind/nanobind.h>

#include "engine/database.h"

namespace korvane::python {

// Holds nothing but a shared handle on the database, which it keeps alive.
struct PyAlgorithms {
    std::shared_ptr<Database> db;
};

// Registers the class `Algorithms`.
void bind_algorithms(nanobind::module_& m);

}  // namespace korvane::python
