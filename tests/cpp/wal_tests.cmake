# Tests of the write-ahead log (src/wal) and its replay benchmark.
korvane_add_test(wal_test wal_codec_test.cc wal_recovery_test.cc wal_manager_test.cc)

# Not a test: times writing and recovering a large log. Run by hand or by `make bench`.
add_executable(wal_replay_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/wal/replay_bench.cc)
target_link_libraries(wal_replay_bench PRIVATE korvane_engine)

# Databases in directories: checkpoints, crashes, injected file faults, read-only openings.
korvane_add_test(wal_checkpoint_test wal_checkpoint_test.cc)

# Not a test: times opening a checkpointed directory database. Run by hand or by `make bench`.
add_executable(storage_open_bench EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/storage/open_bench.cc)
target_link_libraries(storage_open_bench PRIVATE korvane_engine)
