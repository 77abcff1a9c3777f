# The fuzzers' seeds, played as ordinary tests by any compiler's build,
# without libFuzzer: a broken rule fails the test. Each seed test is the
# fuzzer's own LLVMFuzzerTestOneInput over its folder of seeds, linked with
# the libraries it plays and any sources of the tests' own (SOURCES).
function(linesketch_seed_test name fuzzer seeds)
  cmake_parse_arguments(PARSE_ARGV 3 seed "" "" "SOURCES")
  add_executable(${name}_seeds ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${fuzzer}.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/replay_corpus.cpp ${seed_SOURCES})
  target_link_libraries(${name}_seeds PRIVATE ${seed_UNPARSED_ARGUMENTS})
  target_include_directories(${name}_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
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
# The page's keydown events as the editor's keys.
linesketch_seed_test(web_keys web_keys_fuzzer web_keys linesketch_web)
# The command line: consistent when accepted, a reason when refused.
linesketch_seed_test(options options_fuzzer options linesketch_app)
# The terminal's key decoding among its answers, and its renderers read back
# by the tests' terminal emulator, where the terminal is built.
if(TARGET linesketch_terminal)
  linesketch_seed_test(terminal_keys terminal_keys_fuzzer terminal linesketch_terminal)
  find_package(ZLIB REQUIRED)
  linesketch_seed_test(terminal_render terminal_render_fuzzer terminal_render linesketch_terminal
    ZLIB::ZLIB SOURCES ${PROJECT_SOURCE_DIR}/tests/support/terminal_decoder.cpp)
endif()
# The window's events as the editor's keys and where a click lands, where
# the window is built.
if(TARGET linesketch_window)
  linesketch_seed_test(sdl_keys sdl_keys_fuzzer sdl_keys linesketch_window)
  linesketch_seed_test(frame_layout frame_layout_fuzzer frame_layout linesketch_window)
endif()
# The kept drawings' recovery among random files, links, FIFOs and journals,
# in folders under the build tree.
if(NOT WIN32)
  linesketch_seed_test(kept_recovery kept_recovery_fuzzer kept_recovery linesketch_os)
  target_compile_definitions(kept_recovery_seeds PRIVATE
    LINESKETCH_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}")
endif()
