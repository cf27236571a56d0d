# Checks that the AVX2 units define no code other units could share: every
# function they compile out of line is one of their own kernels (named
# ...Avx2) or local to them. A shared inline function compiled there would be
# one the linker may pick for every caller, handing AVX2 code to processors
# without it. Run with -DNM=<nm> -DOBJECTS=<object;object;...>.
set(units "${OBJECTS}")
list(FILTER units INCLUDE REGEX "_avx2[^/]*$")
if(NOT units)
  message(FATAL_ERROR "no AVX2 unit among ${OBJECTS}")
endif()
foreach(unit IN LISTS units)
  execute_process(COMMAND "${NM}" --defined-only "${unit}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${unit}")
  endif()
  # Global and weak functions (T, W, i); local ones (t) stay in the unit.
  string(REGEX MATCHALL "[0-9a-fA-F]+ [TWiw] [^\n]+" shared "${symbols}")
  list(TRANSFORM shared REPLACE "^[0-9a-fA-F]+ [TWiw] " "")
  list(FILTER shared EXCLUDE REGEX "Avx2")
  if(shared)
    message(FATAL_ERROR "the AVX2 unit ${unit} compiles shared functions out of line: ${shared}")
  endif()
endforeach()
