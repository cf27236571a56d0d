# cycleperiod_flags: warnings and floating-point settings for the project's
# own targets.
add_library(cycleperiod_flags INTERFACE)

if(MSVC)
  target_compile_options(cycleperiod_flags INTERFACE /W4 /fp:precise)
  if(CYCLEPERIOD_WERROR)
    target_compile_options(cycleperiod_flags INTERFACE /WX)
  endif()
else()
  target_compile_options(cycleperiod_flags INTERFACE
    -Wall -Wextra -Wconversion -Wshadow
    # Every result must be bit-identical across compilers and machines:
    # no fused multiply-add, no reassociation, subnormals kept.
    -ffp-contract=off -fno-fast-math)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    # No x87 excess precision on 32-bit x86; and a stack realigned for SSE,
    # as 32-bit Windows hosts may call with a stack aligned to 4 bytes only.
    target_compile_options(cycleperiod_flags INTERFACE -msse2 -mfpmath=sse -mstackrealign)
  endif()
  if(CYCLEPERIOD_WERROR)
    target_compile_options(cycleperiod_flags INTERFACE -Werror)
  endif()
endif()

if(CYCLEPERIOD_SANITIZE_THREADS)
  target_compile_options(cycleperiod_flags INTERFACE -fsanitize=thread)
  target_link_options(cycleperiod_flags INTERFACE -fsanitize=thread)
endif()

if(CYCLEPERIOD_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(cycleperiod_flags INTERFACE ${sanitize_flags})
  target_link_options(cycleperiod_flags INTERFACE ${sanitize_flags})
endif()
