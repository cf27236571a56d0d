# Checks that a shared library defines exactly the functions its public
# header declares with the export macro. Run with -DNM=<nm>
# -DLIBRARY=<path> -DHEADER=<path> -DMACRO=<export macro>; without LIBRARY
# it prints the header's functions, one a line, for other checks to use.
file(READ "${HEADER}" header)
# A declaration: the macro, then the result type (words and stars), then the
# function's name and its parenthesis. The macro's own definitions and the
# comments that name it have no such shape.
string(REGEX MATCHALL "${MACRO}[ \t\r\n]+[A-Za-z_][A-Za-z0-9_ \t\r\n*]*[ \t\r\n*][A-Za-z_][A-Za-z0-9_]*\\("
       declarations "${header}")
set(expected "")
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\($" name "${declaration}")
  list(APPEND expected "${CMAKE_MATCH_1}")
endforeach()
if(expected STREQUAL "")
  message(FATAL_ERROR "no function declared with ${MACRO} in ${HEADER}")
endif()
list(SORT expected)
if(NOT DEFINED LIBRARY)
  list(JOIN expected "\n" lines)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${lines}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/nm_functions.cmake")
# Functions only: sanitizer builds add data symbols of their own.
defined_functions(defined "${LIBRARY}" "TtWi" -D)
list(SORT defined)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "expected exactly the functions ${HEADER} declares, ${expected}; found: ${defined}\n${defined_listing}")
endif()
message(STATUS "exports: ${defined}")
