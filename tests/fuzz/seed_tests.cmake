# The fuzzers' seeds, played as ordinary tests by any compiler's build,
# without libFuzzer: a broken rule fails the test. Each seed test is the
# fuzzer's own LLVMFuzzerTestOneInput over its folder of seeds.
function(linesketch_seed_test name fuzzer seeds library)
  add_executable(${name}_seeds ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${fuzzer}.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/replay_corpus.cpp)
  target_link_libraries(${name}_seeds PRIVATE ${library})
  add_test(NAME ${fuzzer}_seeds
    COMMAND ${name}_seeds ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${seeds})
  set_tests_properties(${fuzzer}_seeds PROPERTIES TIMEOUT 30 ${linesketch_test_fixtures})
endfunction()

# Key presses through the editor, its rules checked after every pass.
linesketch_seed_test(editor editor_fuzzer corpus linesketch_key_fuzzer)
# Key scripts read whole and in pieces alike, checked as they are played,
# their mistakes placed, in the same memory whatever their length.
linesketch_seed_test(key_script key_script_fuzzer scripts linesketch_headless)
# The picture reader: a refusal at a line of the file, or a picture that is
# written and read back the same.
linesketch_seed_test(picture picture_fuzzer pictures linesketch_key_fuzzer)
# The terminal's key decoding among its answers, where the terminal is built.
if(TARGET linesketch_terminal)
  linesketch_seed_test(terminal_keys terminal_keys_fuzzer terminal linesketch_terminal)
endif()
