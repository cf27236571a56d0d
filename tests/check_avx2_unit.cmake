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
include("${CMAKE_CURRENT_LIST_DIR}/nm_functions.cmake")
foreach(unit IN LISTS units)
  # Global and weak functions (T, W, i); local ones (t) stay in the unit.
  defined_functions(shared "${unit}" "TWiw")
  list(FILTER shared EXCLUDE REGEX "Avx2")
  if(shared)
    message(FATAL_ERROR "the AVX2 unit ${unit} compiles shared functions out of line: ${shared}")
  endif()
endforeach()
