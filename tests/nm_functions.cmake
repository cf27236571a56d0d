# For the checks that read nm's listing (run with -DNM=<nm>): sets <out> to
# the names of the functions <file> defines whose nm type is one of the
# letters <types>, and <out>_listing to the whole listing. Further
# arguments go to nm (-D for a shared library's dynamic symbols).
function(defined_functions out file types)
  execute_process(COMMAND "${NM}" ${ARGN} --defined-only "${file}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [${types}] [^\n]+" names "${symbols}")
  list(TRANSFORM names REPLACE "^[0-9a-fA-F]+ [${types}] " "")
  set(${out} "${names}" PARENT_SCOPE)
  set(${out}_listing "${symbols}" PARENT_SCOPE)
endfunction()
