# The zip that Windows hosts take: both DLLs in bin; their MinGW import
# libraries and the .def files the linker wrote (for MSVC's lib) in lib;
# the headers in include; the licence and a short README.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(windows_arch x64)
  set(windows_machine x64)
else()
  set(windows_arch x86)
  set(windows_machine x86)
endif()
set(zip_name cycleperiod-${PROJECT_VERSION}-windows-${windows_arch})
set(zip_stage ${PROJECT_BINARY_DIR}/zip/${zip_name})
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-README.txt.in ${PROJECT_BINARY_DIR}/windows-README.txt @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/${zip_name}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_stage}/bin ${zip_stage}/lib ${zip_stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cycleperiod> $<TARGET_FILE:cycleperiod_stream> ${zip_stage}/bin
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:cycleperiod> $<TARGET_LINKER_FILE:cycleperiod_stream>
          ${PROJECT_BINARY_DIR}/cycleperiod.def ${PROJECT_BINARY_DIR}/cycleperiod_stream.def ${zip_stage}/lib
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/include/cycleperiod.h
          ${PROJECT_SOURCE_DIR}/include/cycleperiod_stream.h ${zip_stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${zip_stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/windows-README.txt ${zip_stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${zip_name}.zip --format=zip ${zip_name}
  DEPENDS cycleperiod cycleperiod_stream ${PROJECT_SOURCE_DIR}/include/cycleperiod.h
          ${PROJECT_SOURCE_DIR}/include/cycleperiod_stream.h ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_BINARY_DIR}/windows-README.txt
  COMMENT "Zipping ${zip_name}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${PROJECT_BINARY_DIR}/${zip_name}.zip)
