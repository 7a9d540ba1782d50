korvane_add_test(storage_test lpg_store_test.cc read_view_test.cc property_index_test.cc)
korvane_add_test(engine_test database_test.cc transaction_manager_test.cc
                 store_graph_source_test.cc write_set_test.cc)
