# Checks that every test of a build carries at least one label, so that no
# test falls out of the presets that pick tests by label. Run with
# -DCTEST=<ctest> -DBUILD_DIR=<build tree>.
execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" -N --show-only=json-v1
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BUILD_DIR}")
endif()
string(JSON count LENGTH "${listing}" tests)
set(unlabelled "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${listing}" tests ${index} name)
  string(JSON properties ERROR_VARIABLE none GET "${listing}" tests ${index} properties)
  if(NOT properties MATCHES "\"LABELS\"")
    list(APPEND unlabelled "${name}")
  endif()
endforeach()
if(unlabelled)
  list(JOIN unlabelled "\n  " names)
  message(FATAL_ERROR "tests without a label (give them one in tests/CMakeLists.txt):\n  ${names}")
endif()
message(STATUS "${count} tests, each with a label")
