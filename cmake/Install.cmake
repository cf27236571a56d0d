# Installation: the header, the shared library, a CMake package
# (find_package(CyclePeriod) gives CyclePeriod::cycleperiod), a pkg-config
# file, and a Debian package of them through CPack. They belong to a
# top-level build: a project that adds this one as a subdirectory gets
# neither unless it asks.
option(CYCLEPERIOD_INSTALL "Install rules and the Debian package" ${PROJECT_IS_TOP_LEVEL})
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
configure_file(cmake/cycleperiod.pc.in ${PROJECT_BINARY_DIR}/cycleperiod.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cycleperiod.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

set(CPACK_PACKAGE_NAME libcycleperiod)
set(CPACK_PACKAGE_VENDOR "cycleperiod developers")
set(CPACK_PACKAGE_CONTACT "cycleperiod developers <cycleperiod@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dominant cycle period of price series, bar by bar (C library)")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
