# Checks that the shared library defines exactly one exported function,
# CyclePeriod. Run with -DNM=<nm> -DLIBRARY=<path>.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [TtWi] [^\n]+" functions "${symbols}")
list(TRANSFORM functions REPLACE "^[0-9a-fA-F]+ [TtWi] " "")
if(NOT functions STREQUAL "CyclePeriod")
  message(FATAL_ERROR "expected exactly one exported function, CyclePeriod; found: ${functions}\n${symbols}")
endif()
message(STATUS "exports: ${functions}")
