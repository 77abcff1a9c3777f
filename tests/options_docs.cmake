# Holds the documents to the command line: every option in the parser's
# table (`rules` in app/options.cpp, as the program lists it) must appear in --help, in the man page,
# in the bash completion and in the README; and the README's walk-through
# (docs/house.keys) must save the same picture as docs/screen.keys, whose
# house the README's pictures show; and the versions the README and the man
# page name must be the build's.
#
#   cmake -DLINESKETCH=build/linesketch -DSOURCE_DIR=. -DWORK_DIR=/tmp/x
#         -DLIST_OPTIONS=build-dev/tests/linesketch_list_options
#         [-DVERSION=1.2.3] [-DMAN_PAGE=...] [-DCOMPLETION=...] [-DREADME=...]
#         -P tests/options_docs.cmake
#
# Each document may be given in place of the tree's own, so that a copy with
# an option left out shows the test failing.
cmake_minimum_required(VERSION 3.25)

foreach(required LINESKETCH LIST_OPTIONS SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "options_docs.cmake needs -D${required}=...")
  endif()
endforeach()
# The scripts run in directories of their own.
get_filename_component(LINESKETCH ${LINESKETCH} ABSOLUTE)
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
if(NOT DEFINED MAN_PAGE)
  set(MAN_PAGE ${SOURCE_DIR}/docs/linesketch.1)
endif()
if(NOT DEFINED COMPLETION)
  set(COMPLETION ${SOURCE_DIR}/packaging/linesketch.bash)
endif()
if(NOT DEFINED README)
  set(README ${SOURCE_DIR}/README.md)
endif()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# The parser's table, as the program itself lists it: one line an option,
# its name, its short name or "-", and "window" for the window's own.
execute_process(COMMAND ${LIST_OPTIONS} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LIST_OPTIONS} ended with ${status}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listed}")
list(LENGTH entries count)
if(count LESS 1)
  message(FATAL_ERROR "${LIST_OPTIONS} lists no option")
endif()

# --help as this build prints it; a build without the window leaves out the
# options only the window takes.
execute_process(COMMAND ${LINESKETCH} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LINESKETCH} --help ended with ${status}")
endif()
execute_process(COMMAND ${LINESKETCH} --version OUTPUT_VARIABLE version)
string(FIND "${version}" "window" has_window)

file(READ ${MAN_PAGE} man)
# The man page writes each hyphen as \-.
string(REPLACE "\\-" "-" man "${man}")
file(READ ${COMPLETION} completion)
file(READ ${README} readme)

set(names "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^[a-z-]+" name "${entry}")
  list(APPEND names --${name})
  set(window_only OFF)
  if(entry MATCHES " window$")
    set(window_only ON)
  endif()
  set(spellings --${name})
  if(entry MATCHES "^[a-z-]+ ([^-])")
    list(APPEND spellings -${CMAKE_MATCH_1})
  endif()
  foreach(spelling IN LISTS spellings)
    # The option as a word of its own: --keys, but not --keys-file.
    set(word "(^|[^a-z-])${spelling}([^a-z-]|$)")
    if(NOT help MATCHES "${word}" AND NOT (window_only AND has_window EQUAL -1))
      fail("${spelling} is in the table of app/options.cpp but not in linesketch --help")
    endif()
    if(NOT man MATCHES "${word}")
      fail("${spelling} is in the table of app/options.cpp but not in the man page ${MAN_PAGE}")
    endif()
    if(NOT completion MATCHES "${word}")
      fail("${spelling} is in the table of app/options.cpp but not in the bash completion ${COMPLETION}")
    endif()
    if(NOT readme MATCHES "${word}")
      fail("${spelling} is in the table of app/options.cpp but not in ${README}")
    endif()
  endforeach()
endforeach()
list(JOIN names " " names)
message(STATUS "options in app/options.cpp: ${names}")

# The walk-through and the pictures' script save the same HOUSE.BAS.
foreach(script house screen)
  set(directory ${WORK_DIR}/${script})
  file(REMOVE_RECURSE ${directory})
  file(MAKE_DIRECTORY ${directory})
  execute_process(
    COMMAND ${LINESKETCH} --headless --keys ${SOURCE_DIR}/docs/${script}.keys
    WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS ${directory}/HOUSE.BAS)
    fail("docs/${script}.keys did not save HOUSE.BAS (status ${status}): ${errors}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
  ${WORK_DIR}/house/HOUSE.BAS ${WORK_DIR}/screen/HOUSE.BAS RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  fail("docs/house.keys (the README's walk-through) saves another HOUSE.BAS than docs/screen.keys")
endif()

# Every version the README and the man page name is this build's: the
# package's and the zip's names, the title line, --version's example.
if(DEFINED VERSION)
  foreach(document README MAN_PAGE)
    file(READ ${${document}} text)
    string(REPLACE "\\-" "-" text "${text}")
    string(REGEX MATCHALL "linesketch[ _-][0-9]+\\.[0-9]+\\.[0-9]+" named "${text}")
    foreach(name IN LISTS named)
      string(REGEX REPLACE "^linesketch.(.*)$" "\\1" named_version "${name}")
      if(NOT named_version STREQUAL VERSION)
        fail("${${document}} names ${name}, but this build is version ${VERSION}")
      endif()
    endforeach()
  endforeach()
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the documents' checks failed")
endif()
