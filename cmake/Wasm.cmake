# The JavaScript package: both libraries built for wasm32-wasi into one
# WebAssembly module (build/.../js/cycleperiod.wasm) and laid out with the
# package's files in js/package, where `npm pack` makes the tarball.
#
# Built only where the toolchain is: clang with wasm-ld (lld), wasi-libc and
# libc++ for wasm32 (Debian's clang, lld, wasi-libc, libc++-14-dev-wasm32,
# libclang-rt-14-dev-wasm32), and Node to lay out the package. The module
# takes the same sources and the same floating-point flags as the native
# libraries, so it gives the same bits.
set(CYCLEPERIOD_WASM OFF)
option(CYCLEPERIOD_BUILD_JS "Build the JavaScript package where the wasm32-wasi toolchain is" ON)
# The npm preset wants the package: without the toolchain it stops.
option(CYCLEPERIOD_REQUIRE_JS "Stop when the JavaScript package cannot be built" OFF)
function(cycleperiod_no_js reason)
  if(CYCLEPERIOD_REQUIRE_JS)
    message(FATAL_ERROR "JavaScript package: ${reason}")
  endif()
  message(STATUS "JavaScript package: not built (${reason})")
endfunction()
if(NOT CYCLEPERIOD_BUILD_JS OR CYCLEPERIOD_SANITIZE OR CYCLEPERIOD_SANITIZE_THREADS OR CYCLEPERIOD_FUZZ
   OR CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()
find_program(CYCLEPERIOD_WASM_CLANG NAMES clang-14 clang)
find_program(CYCLEPERIOD_NODE NAMES node nodejs)
if(NOT CYCLEPERIOD_WASM_CLANG OR NOT CYCLEPERIOD_NODE)
  cycleperiod_no_js("it needs clang and node")
  return()
endif()

set(wasm_dir ${PROJECT_BINARY_DIR}/js)
file(MAKE_DIRECTORY ${wasm_dir}/objects)
set(wasm_target --target=wasm32-wasi)
# A C++ file that needs what the libraries need of libc and libc++, linked
# as the module is: the toolchain is there when it builds.
if(NOT DEFINED CACHE{CYCLEPERIOD_WASM_TOOLCHAIN})
  file(WRITE ${wasm_dir}/probe.cpp "#include <cstdlib>\n#include <cstring>\n#include <limits>\n"
    "extern \"C\" __attribute__((visibility(\"default\"))) int probe(int n) {\n"
    "  char* p = static_cast<char*>(std::malloc(static_cast<size_t>(n))); std::memset(p, 1, 4);\n"
    "  int r = p[0] + std::numeric_limits<int>::digits; std::free(p); return r; }\n")
  execute_process(COMMAND ${CYCLEPERIOD_WASM_CLANG} ${wasm_target} -O2 -std=c++17 -fno-exceptions
                          -nostartfiles -Wl,--no-entry -Wl,--export-dynamic ${wasm_dir}/probe.cpp
                          -o ${wasm_dir}/probe.wasm
                  RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_VARIABLE probe_error)
  if(probe_status EQUAL 0)
    set(CYCLEPERIOD_WASM_TOOLCHAIN ON CACHE INTERNAL "clang builds wasm32-wasi modules")
  else()
    message(STATUS "clang for wasm32-wasi: ${probe_error}")
  endif()
endif()
if(NOT CYCLEPERIOD_WASM_TOOLCHAIN)  # only success is cached: a later configure tries again
  cycleperiod_no_js("clang cannot build for wasm32-wasi: install lld, wasi-libc, libc++-14-dev-wasm32 "
                    "and libclang-rt-14-dev-wasm32")
  return()
endif()
set(CYCLEPERIOD_WASM ON)

# The two libraries' sources, as their targets and the project's libraries
# they link list them, each once (both libraries link the bar steps), but
# the AVX2 units.
function(cycleperiod_wasm_sources target out)
  set(found ${${out}})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
    if(NOT source MATCHES "_avx2\\.cpp$")
      list(APPEND found ${source})
    endif()
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library} AND library MATCHES "^cycleperiod_" AND NOT library STREQUAL "cycleperiod_flags")
      cycleperiod_wasm_sources(${library} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
set(wasm_sources)
cycleperiod_wasm_sources(cycleperiod_core wasm_sources)
cycleperiod_wasm_sources(cycleperiod_stream_core wasm_sources)
list(REMOVE_DUPLICATES wasm_sources)
# The lane kernels of the AVX2 units, here over WebAssembly's 128-bit SIMD
# (src/analysis/avx2_on_simd128.h), and the JavaScript layer's helper: the
# units built with -msimd128, which Node 16.4 and later and every current
# browser run. The other units have no SIMD.
set(wasm_simd_sources ${CYCLEPERIOD_LANE_UNITS} js/wasm/glue.c)
list(TRANSFORM wasm_simd_sources PREPEND ${PROJECT_SOURCE_DIR}/)
list(APPEND wasm_sources ${wasm_simd_sources})

# The native libraries' warning and floating-point options (no contraction,
# no fast math), with those of their object libraries.
# clang's inliner for wasm32 leaves the period search out of the bar loop
# that calls it at the usual threshold; a higher one takes it in, which
# cuts selector 1's time by about a tenth (the bits are the same).
get_target_property(wasm_options cycleperiod_flags INTERFACE_COMPILE_OPTIONS)
list(APPEND wasm_options ${wasm_target} -O3 -mllvm -inline-threshold=1000 -fvisibility=hidden -DCYCLEPERIOD_BUILDING
     -DCYCLEPERIOD_STREAM_BUILDING -DCYCLEPERIOD_AVX2_KERNELS=1 -I${PROJECT_SOURCE_DIR}/include
     -I${PROJECT_SOURCE_DIR}/src)
set(wasm_cxx_options -std=c++17 -fno-exceptions -fvisibility-inlines-hidden)

set(wasm_objects)
foreach(source IN LISTS wasm_sources)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  string(REGEX REPLACE "[/.]" "_" stem "${relative}")
  set(object ${wasm_dir}/objects/${stem}.o)
  set(language_options ${wasm_cxx_options})
  if(source MATCHES "\\.c$")
    set(language_options -std=c99)
  endif()
  if(source IN_LIST wasm_simd_sources)
    list(APPEND language_options -msimd128)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CYCLEPERIOD_WASM_CLANG} ${wasm_options} ${language_options} -MD -MF ${object}.d -c ${source}
            -o ${object}
    DEPENDS ${source} DEPFILE ${object}.d
    COMMENT "Compiling ${relative} for wasm32-wasi" VERBATIM)
  list(APPEND wasm_objects ${object})
endforeach()

# No entry point and no imports: the module exports its memory, the
# functions the two headers declare (their default visibility), and malloc
# and free for the caller's arrays.
set(CYCLEPERIOD_WASM_MODULE ${wasm_dir}/cycleperiod.wasm)
add_custom_command(OUTPUT ${CYCLEPERIOD_WASM_MODULE}
  COMMAND ${CYCLEPERIOD_WASM_CLANG} ${wasm_target} -O3 -nostartfiles -Wl,--no-entry -Wl,--export-dynamic
          -Wl,--export=malloc -Wl,--export=free -Wl,--strip-all ${wasm_objects} -o ${CYCLEPERIOD_WASM_MODULE}
  DEPENDS ${wasm_objects} COMMENT "Linking cycleperiod.wasm" VERBATIM)

# A module of its own for the tests: the lane kernels against the portable
# ones, in double precision (tests/js/lane_kernels.cpp).
set(CYCLEPERIOD_WASM_LANE_CHECK ${wasm_dir}/lane_kernels.wasm)
set(lane_check_objects ${wasm_objects})
list(FILTER lane_check_objects INCLUDE REGEX "src_analysis_")
add_custom_command(OUTPUT ${CYCLEPERIOD_WASM_LANE_CHECK}
  COMMAND ${CYCLEPERIOD_WASM_CLANG} ${wasm_options} ${wasm_cxx_options} -nostartfiles -Wl,--no-entry
          -Wl,--export-dynamic ${PROJECT_SOURCE_DIR}/tests/js/lane_kernels.cpp ${lane_check_objects} -lc++ -lc++abi
          -o ${CYCLEPERIOD_WASM_LANE_CHECK}
  DEPENDS ${lane_check_objects} ${PROJECT_SOURCE_DIR}/tests/js/lane_kernels.cpp
  COMMENT "Linking lane_kernels.wasm" VERBATIM)
# (After the package's target, which compiles the objects: one rule for each.)
if(CYCLEPERIOD_BUILD_TESTS)
  add_custom_target(cycleperiod_js_lane_check ALL DEPENDS ${CYCLEPERIOD_WASM_LANE_CHECK})
  add_dependencies(cycleperiod_js_lane_check cycleperiod_js)
endif()

# The package's folder.
set(CYCLEPERIOD_JS_PACKAGE ${wasm_dir}/package)
file(GLOB js_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/js/src/*)
add_custom_command(OUTPUT ${CYCLEPERIOD_JS_PACKAGE}/package.json
  COMMAND ${CYCLEPERIOD_NODE} ${PROJECT_SOURCE_DIR}/js/make_package.mjs ${CYCLEPERIOD_WASM_MODULE}
          ${CYCLEPERIOD_JS_PACKAGE}
  DEPENDS ${CYCLEPERIOD_WASM_MODULE} ${js_sources} ${PROJECT_SOURCE_DIR}/js/make_package.mjs
          ${PROJECT_SOURCE_DIR}/js/package.json ${PROJECT_SOURCE_DIR}/js/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Laying out the npm package in js/package" VERBATIM)
add_custom_target(cycleperiod_js ALL DEPENDS ${CYCLEPERIOD_JS_PACKAGE}/package.json)

# The tarball, cycleperiod-VERSION.tgz beside the package's folder, by
# `cmake --build ... --target cycleperiod_npm_pack` (./build.sh npm).
find_program(CYCLEPERIOD_NPM npm)
if(CYCLEPERIOD_NPM)
  set(CYCLEPERIOD_NPM_TARBALL ${PROJECT_BINARY_DIR}/cycleperiod-${PROJECT_VERSION}.tgz)
  add_custom_target(cycleperiod_npm_pack
    COMMAND ${CYCLEPERIOD_NPM} pack --silent --pack-destination ${PROJECT_BINARY_DIR} ${CYCLEPERIOD_JS_PACKAGE}
    DEPENDS cycleperiod_js WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
endif()
