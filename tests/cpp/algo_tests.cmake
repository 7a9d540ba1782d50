korvane_add_test(algo_test
    ${CMAKE_CURRENT_LIST_DIR}/algo_traversal_test.cc
)
