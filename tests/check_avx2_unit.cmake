# Checks that the AVX2 unit defines no code other units could share: every
# function it compiles out of line is its own kernel or local to it. A
# shared inline function compiled there would be one the linker may pick for
# every caller, handing AVX2 code to processors without it. Run with
# -DNM=<nm> -DOBJECTS=<object;object;...>.
foreach(object IN LISTS OBJECTS)
  if(object MATCHES "signal_to_noise_avx2")
    set(unit "${object}")
  endif()
endforeach()
if(NOT unit)
  message(FATAL_ERROR "no AVX2 unit among ${OBJECTS}")
endif()
execute_process(COMMAND "${NM}" --defined-only "${unit}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${unit}")
endif()
# Global and weak functions (T, W, i); local ones (t) stay in the unit.
string(REGEX MATCHALL "[0-9a-fA-F]+ [TWiw] [^\n]+" shared "${symbols}")
list(TRANSFORM shared REPLACE "^[0-9a-fA-F]+ [TWiw] " "")
list(FILTER shared EXCLUDE REGEX "SignalToNoiseOverBarsAvx2")
if(shared)
  message(FATAL_ERROR "the AVX2 unit compiles shared functions out of line: ${shared}")
endif()
