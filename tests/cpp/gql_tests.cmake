# The GQL front end: lexer, parser, translator, binder, optimizer.
korvane_add_test(gql_test gql_lexer_test.cc gql_parser_test.cc)
korvane_add_test(plan_test plan_translator_test.cc plan_binder_test.cc plan_optimizer_test.cc
                 plan_fuzz_test.cc)

# A micro benchmark of the whole front end; built on request, never run by ctest.
add_executable(gql_frontend_bench EXCLUDE_FROM_ALL
               ${CMAKE_CURRENT_SOURCE_DIR}/../../bench/gql/frontend_bench.cc)
target_link_libraries(gql_frontend_bench PRIVATE korvane_engine)
