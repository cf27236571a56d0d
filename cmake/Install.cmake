# Installation: the headers, the shared libraries, a CMake package
# (find_package(CyclePeriod) gives CyclePeriod::cycleperiod and
# CyclePeriod::cycleperiod_stream), a pkg-config file for each library, the
# host with its man page, and Debian packages of them through CPack. They belong to a
# top-level build: a project that adds this one as a subdirectory gets
# neither unless it asks.
if(NOT CYCLEPERIOD_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(cycleperiod PROPERTIES PUBLIC_HEADER include/cycleperiod.h EXPORT_NAME cycleperiod)
# The stream library beside it: CyclePeriod::cycleperiod_stream.
set_target_properties(cycleperiod_stream PROPERTIES
  PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/cycleperiod_stream.h EXPORT_NAME cycleperiod_stream)

install(TARGETS cycleperiod cycleperiod_stream EXPORT CyclePeriodTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(cycleperiod_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CyclePeriod)
install(EXPORT CyclePeriodTargets NAMESPACE CyclePeriod:: DESTINATION ${cycleperiod_cmake_dir}
  COMPONENT development)
configure_package_config_file(cmake/CyclePeriodConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CyclePeriodConfig.cmake INSTALL_DESTINATION ${cycleperiod_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CyclePeriodConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CyclePeriodConfig.cmake ${PROJECT_BINARY_DIR}/CyclePeriodConfigVersion.cmake
  DESTINATION ${cycleperiod_cmake_dir} COMPONENT development)

# Paths in the .pc file are relative to its own place, so that the installed
# tree can be moved (and unpacked anywhere from the Debian package).
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
foreach(pc_library IN ITEMS cycleperiod cycleperiod_stream)
  configure_file(cmake/cycleperiod.pc.in ${PROJECT_BINARY_DIR}/${pc_library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# The command-line host and its sample; it finds the library and the sample
# relative to its own folder, so the installed tree can be moved.
if(TARGET cycleperiod_cli)
  file(RELATIVE_PATH host_to_libdir /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(cycleperiod_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${host_to_libdir}")
  install(TARGETS cycleperiod_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
  install(FILES data/goog-2004-2008.csv data/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/cycleperiod
    COMPONENT host)
  install(FILES docs/cycleperiod.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
endif()

# The Python module, where Debian's python3 looks for packages under /usr,
# with links beside it to the installed libraries (the module looks there
# first, so it needs no environment variable).
set(CYCLEPERIOD_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
  "Where the Python module goes, relative to the prefix")
set(python_module_dir ${CYCLEPERIOD_INSTALL_PYTHONDIR}/cycleperiod)
install(DIRECTORY python/cycleperiod/ DESTINATION ${python_module_dir} COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
file(RELATIVE_PATH module_to_libdir /${python_module_dir} /${CMAKE_INSTALL_LIBDIR}/)
string(REGEX REPLACE "/$" "" module_to_libdir "${module_to_libdir}")
foreach(library cycleperiod cycleperiod_stream)
  if(TARGET ${library} AND NOT WIN32)  # Windows finds DLLs by other means
    install(CODE "file(CREATE_LINK ${module_to_libdir}/$<TARGET_SONAME_FILE_NAME:${library}>
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${python_module_dir}/$<TARGET_SONAME_FILE_NAME:${library}>\" SYMBOLIC)"
      COMPONENT python)
  endif()
endforeach()

# Debian packages, one per component: the libraries, the development files,
# the host, the Python module.
set(CPACK_PACKAGE_NAME libcycleperiod)
set(CPACK_PACKAGE_VENDOR "cycleperiod developers")
set(CPACK_PACKAGE_CONTACT "cycleperiod developers <cycleperiod@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dominant cycle period of price series, bar by bar")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET cycleperiod_cli)
  list(APPEND CPACK_COMPONENTS_ALL host)
endif()
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host links the library of this very build (its package dependency
# comes from the component's).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcycleperiod${CYCLEPERIOD_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcycleperiod-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME cycleperiod)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION science)
# PNG charts name DejaVu Sans first: with it installed they are drawn alike
# on every machine. librsvg, which draws them, is loaded with dlopen, where
# the shared libraries' dependencies cannot see it.
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "fonts-dejavu-core, ${CYCLEPERIOD_HOST_PNG_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-cycleperiod)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# numpy is all that the batch call and the stream need; pandas (measure,
# Series in and out) and Dask are suggested, not pulled in: recommending
# them installed some three hundred packages beside the module.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-dask, python3-distributed")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Dominant cycle period of price series, bar by bar (C library)")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Dominant cycle period of price series: header, CMake and pkg-config files")
set(CPACK_COMPONENT_HOST_DESCRIPTION "Dominant cycle period of price series: command-line host and sample")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Dominant cycle period of price series: Python module (numpy, pandas, Dask)")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_HOST_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Each package's copyright file, in Debian's machine-readable form, made from
# LICENSE, uPlot's licence and the sample's attribution.
file(STRINGS LICENSE cycleperiod_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" cycleperiod_copyright "${cycleperiod_copyright}")
file(STRINGS tools/cycleperiod/web/uplot/LICENSE uplot_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" uplot_copyright "${uplot_copyright}")
file(READ data/README.md sample_source)
string(REGEX REPLACE "^# [^\n]*\n+" "" sample_source "${sample_source}")
string(REGEX REPLACE "\n+$" "" sample_source "${sample_source}")
string(REPLACE "\n" "\n " sample_source "${sample_source}")
file(READ LICENSE mit_text)
string(REGEX REPLACE "^MIT License\n+" "" mit_text "${mit_text}")
string(REGEX REPLACE "\n+$" "" mit_text "${mit_text}")
string(REPLACE "\n\n" "\n.\n" mit_text "${mit_text}")
string(REPLACE "\n" "\n " mit_text " ${mit_text}")
configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
endforeach()
include(CPack)
