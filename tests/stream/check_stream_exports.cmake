# Checks that the stream library defines exactly its six exported
# functions. Run with -DNM=<nm> -DLIBRARY=<path>.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [TtWi] [^\n]+" defined "${symbols}")
list(TRANSFORM defined REPLACE "^[0-9a-fA-F]+ [TtWi] " "")
list(SORT defined)
set(expected CyclePeriodStreamCreate CyclePeriodStreamFree CyclePeriodStreamLoad
             CyclePeriodStreamPush CyclePeriodStreamRevise CyclePeriodStreamSave)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "expected exactly the six stream functions; found: ${defined}\n${symbols}")
endif()
message(STATUS "exports: ${defined}")
