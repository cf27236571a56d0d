# The man page cycleperiod(1): help2man's reading of the host's --help and
# --version, with the include file's sections. The help's "Exit status:"
# paragraph becomes the page's EXIT STATUS section, which the include file's
# EXIT STATUS text then continues.
#   cmake -DHELP2MAN=<help2man> -DHOST=<cycleperiod> -DINCLUDE=<.h2m> -DOUTPUT=<page>
#         [-DCOMPARE=<checked-in page>] -P ManPage.cmake
# With COMPARE, the page is written to OUTPUT and compared with COMPARE,
# whose month and help2man version may differ.
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1
          "--name=dominant cycle period of price series, bar by bar"
          "--include=${INCLUDE}" "--output=${OUTPUT}.raw" "${HOST}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${HOST}")
endif()
file(READ "${OUTPUT}.raw" page)
file(REMOVE "${OUTPUT}.raw")
set(heading ".SH \"EXIT STATUS\"\n")
string(FIND "${page}" "${heading}" included)
string(REPLACE ".SS \"Exit status:\"\n" "${heading}" page "${page}")
if(included GREATER_EQUAL 0)
  string(FIND "${page}" "${heading}" help_heading)
  string(FIND "${page}" "${heading}" included REVERSE)
  if(included GREATER help_heading)
    string(LENGTH "${heading}" length)
    string(SUBSTRING "${page}" 0 ${included} before)
    math(EXPR after_start "${included} + ${length}")
    string(SUBSTRING "${page}" ${after_start} -1 after)
    set(page "${before}${after}")
  endif()
endif()
file(WRITE "${OUTPUT}" "${page}")

if(DEFINED COMPARE)
  # The first two lines carry help2man's version and the month of the run.
  function(body path out)
    file(STRINGS "${path}" lines)
    list(SUBLIST lines 2 -1 lines)
    set(${out} "${lines}" PARENT_SCOPE)
  endfunction()
  body("${OUTPUT}" generated)
  body("${COMPARE}" checked_in)
  if(NOT generated STREQUAL checked_in)
    message(FATAL_ERROR "${COMPARE} is not what --help and ${INCLUDE} give today: "
            "run `cmake --build <build dir> --target man_page` and commit it "
            "(the new page is ${OUTPUT}; `diff ${COMPARE} ${OUTPUT}` shows the change)")
  endif()
  message(STATUS "${COMPARE} matches --help")
endif()
