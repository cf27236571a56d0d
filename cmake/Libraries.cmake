# What the host library and the stream library share: the code they both
# use in static libraries compiled once, each one's own code in an object
# library (so that tests can reach the stages), and the shared library
# around it, which exports only what its header's macro marks.

# What every part of the libraries is compiled with: hidden symbols, no
# exception tables, position-independent code.
function(cycleperiod_library_code target)
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE cycleperiod_flags)
  if(NOT MSVC)
    # Nothing in the libraries throws: without exception tables they need no
    # C++ runtime, and no exception can ever cross into the host.
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endif()
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# An object library of a shared library's own code, compiled with `building`
# defined (the export macro's switch).
function(cycleperiod_library_objects target building)
  add_library(${target} OBJECT ${ARGN})
  cycleperiod_library_code(${target})
  target_compile_definitions(${target} PUBLIC ${building})
endfunction()

# A static library of code that both shared libraries may link, compiled
# once, with no export macro switched on: what a shared library takes from
# it stays hidden there.
function(cycleperiod_internal_library target)
  add_library(${target} STATIC ${ARGN})
  cycleperiod_library_code(${target})
endfunction()

# The shared library of `objects`: hidden symbols but the exported ones, the
# interface number in the SONAME, nothing but libc and libm on Linux; on
# Windows NAME.dll (the name hosts look for) with the C and C++ runtimes
# inside, so that it needs only system DLLs, stripped in a release build,
# with a version resource (`description` is its file description), its
# import library libNAME.dll.a and NAME.def, the export list as the linker
# wrote it, for MSVC's lib.
function(cycleperiod_shared_library target objects description)
  add_library(${target} SHARED)
  target_link_libraries(${target} PRIVATE ${objects} cycleperiod_flags)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${CYCLEPERIOD_SOVERSION})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE -Wl,--as-needed)
  endif()
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
    set(rc_target ${target})
    set(rc_file ${target}.dll)
    set(rc_description "${description}")
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE rc_copyright REGEX "^Copyright ")
    string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" rc_copyright "${rc_copyright}")
    string(REGEX REPLACE "^[0-9, -]+ " "" rc_vendor "${rc_copyright}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${PROJECT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}_version.rc)
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static
      -Wl,--output-def,${PROJECT_BINARY_DIR}/${target}.def $<$<CONFIG:Release,MinSizeRel>:-s>)
  endif()
  add_library(CyclePeriod::${target} ALIAS ${target})
endfunction()
