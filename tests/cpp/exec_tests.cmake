korvane_add_test(exec_test exec_query_test.cc)
