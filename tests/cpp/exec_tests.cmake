korvane_add_test(exec_test exec_query_test.cc exec_operator_test.cc exec_mutation_test.cc
                 exec_plan_test.cc exec_walks_test.cc exec_error_position_test.cc)

# Micro benchmark of the query benchmark's queries inside the engine; built on request only.
add_executable(query_micro_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/query/query_micro_bench.cc)
target_link_libraries(query_micro_bench PRIVATE korvane_engine)
