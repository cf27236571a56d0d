# Checks that a checked-in table is what its generator prints today.
# Run with -DPYTHON=<python> -DGENERATOR=<script> -DTABLE=<header>.
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" OUTPUT_VARIABLE printed RESULT_VARIABLE failed
                ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${GENERATOR} failed (it needs mpmath: Debian's python3-mpmath): ${errors}")
endif()
file(READ "${TABLE}" kept)
if(NOT printed STREQUAL kept)
  get_filename_component(name "${GENERATOR}" NAME)
  message(FATAL_ERROR "${TABLE} is not what ${name} prints: run python3 scripts/${name} > ${TABLE}")
endif()
