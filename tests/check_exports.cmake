# Checks that a shared library defines exactly the exported functions it
# should. Run with -DNM=<nm> -DLIBRARY=<path> -DEXPECTED=<name,name,...>.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# Functions only: sanitizer builds add data symbols of their own.
string(REGEX MATCHALL "[0-9a-fA-F]+ [TtWi] [^\n]+" defined "${symbols}")
list(TRANSFORM defined REPLACE "^[0-9a-fA-F]+ [TtWi] " "")
list(SORT defined)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "expected exactly the exported functions ${expected}; found: ${defined}\n${symbols}")
endif()
message(STATUS "exports: ${defined}")
