# Joins the page's script from its parts, in the order given, into one
# function of its own, so that none of their names meets the runtime's:
#   cmake -DOUTPUT=page.js -P join_page.cmake PART.js...
set(text "// The page around the program (hosts/web/page/), joined at build time.\n(function () {\n'use strict';\n")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  file(READ "${CMAKE_ARGV${i}}" part)
  string(APPEND text "${part}")
endforeach()
string(APPEND text "})();\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
