// Algorithms: the Python class that runs the graph algorithms against a database's committed
// graph and converts their results into plain Python objects.
#pragma once

#include <memory>

#include <nanobind/nanobind.h>

#include "engine/database.h"
#include "result_dicts.h"

namespace korvane::python {

// A shared handle on the database, which it keeps alive, and the database's kept result dicts.
struct PyAlgorithms {
    std::shared_ptr<Database> db;
    std::shared_ptr<ResultDicts> results;
};

// Registers the class `Algorithms`.
void bind_algorithms(nanobind::module_& m);

}  // namespace korvane::python
