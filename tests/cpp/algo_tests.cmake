korvane_add_test(algo_test
    ${CMAKE_CURRENT_LIST_DIR}/algo_graph_snapshot_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_traversal_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_shortest_paths_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_centrality_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_communities_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_spanning_flow_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_structure_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_networkx_variants_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_radix_sort_test.cc
)

# Micro benchmark of the algorithm library (not a test): build/tests/cpp/algo_bench.
add_executable(algo_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/../../bench/algo/algo_bench.cc)
target_include_directories(algo_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(algo_bench PRIVATE korvane_engine)

# Micro benchmark of building against patching the compact graph of a stored graph.
add_executable(snapshot_patch_bench EXCLUDE_FROM_ALL
               ${CMAKE_CURRENT_LIST_DIR}/../../bench/algo/snapshot_patch_bench.cc)
target_link_libraries(snapshot_patch_bench PRIVATE korvane_engine)
