# How long each test may run, and which tests are slow, from each one's time
# on a quiet machine (tests/test-times.txt, written again by
# scripts/test_times.py whenever tests change): a test may take three times
# its time, never less than a floor, which starting a program can take on a
# machine busy on every core; a test of SLOW_MS or more is labelled slow.
# The sanitizer builds, several times slower, keep their tests' own limits.
# Included by CMake, and by CTest for the tests that GoogleTest programs
# list when the tests run.
set(CYCLEPERIOD_TEST_FLOOR_SECONDS 30)
set(CYCLEPERIOD_SLOW_TEST_MS 10000)

# Reads a times file (lines of milliseconds, a space and a test's name) into
# the lists cycleperiod_measured_tests and cycleperiod_measured_ms.
macro(cycleperiod_read_test_times file)
  file(STRINGS "${file}" _cycleperiod_lines REGEX "^[0-9]+ ")
  set(cycleperiod_measured_tests "")
  set(cycleperiod_measured_ms "")
  foreach(_cycleperiod_line IN LISTS _cycleperiod_lines)
    string(REGEX MATCH "^([0-9]+) (.+)$" _cycleperiod_found "${_cycleperiod_line}")
    list(APPEND cycleperiod_measured_ms ${CMAKE_MATCH_1})
    list(APPEND cycleperiod_measured_tests "${CMAKE_MATCH_2}")
  endforeach()
endmacro()

# Gives test `name`, whose labels are `labels`, its time limit and, when it
# is slow, the label slow; a test not measured keeps its own limit.
function(cycleperiod_time_test name labels)
  list(FIND cycleperiod_measured_tests "${name}" index)
  if(index LESS 0)
    set_tests_properties("${name}" PROPERTIES LABELS "${labels}")
    return()
  endif()
  list(GET cycleperiod_measured_ms ${index} ms)
  math(EXPR limit "(${ms} * 3 + 999) / 1000")
  if(limit LESS CYCLEPERIOD_TEST_FLOOR_SECONDS)
    set(limit ${CYCLEPERIOD_TEST_FLOOR_SECONDS})
  endif()
  if(ms GREATER_EQUAL CYCLEPERIOD_SLOW_TEST_MS)
    list(APPEND labels slow)
  endif()
  set_tests_properties("${name}" PROPERTIES LABELS "${labels}" TIMEOUT ${limit})
endfunction()

# In CMake: times the tests of the calling directory once it has added them
# all (nothing in the sanitizer builds).
function(cycleperiod_time_directory_tests)
  if(CYCLEPERIOD_TEST_TIMES)
    cmake_language(DEFER CALL cycleperiod_time_added_tests)
  endif()
endfunction()

function(cycleperiod_time_added_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(labels)
      cycleperiod_time_test(${test} "${labels}")
    endif()
  endforeach()
endfunction()
