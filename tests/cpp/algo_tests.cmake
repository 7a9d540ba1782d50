korvane_add_test(algo_test
    ${CMAKE_CURRENT_LIST_DIR}/algo_traversal_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_shortest_paths_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_centrality_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_communities_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_spanning_flow_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/algo_structure_test.cc
)
