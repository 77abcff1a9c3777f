# The terminal key fuzzer's seeds, played as an ordinary test by any
# compiler's build, without libFuzzer: a broken rule fails the test.
add_executable(terminal_keys_seeds ${CMAKE_CURRENT_LIST_DIR}/terminal_keys_fuzzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replay_corpus.cpp)
target_link_libraries(terminal_keys_seeds PRIVATE linesketch_terminal)
add_test(NAME terminal_keys_fuzzer_seeds
  COMMAND terminal_keys_seeds ${CMAKE_CURRENT_LIST_DIR}/terminal)
set_tests_properties(terminal_keys_fuzzer_seeds PROPERTIES TIMEOUT 120)
