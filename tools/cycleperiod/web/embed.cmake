# Writes OUTPUT, a C++ source that holds each file of the interactive page
# as a string: cmake -DOUTPUT=... -DWEB_DIR=... -P embed.cmake
set(assets
  Template chart.html
  PageJs chart.js
  PageCss chart.css
  UplotJs uplot/uPlot.iife.min.js
  UplotCss uplot/uPlot.min.css
  UplotLicense uplot/LICENSE)
set(body "// Generated from tools/cycleperiod/web by embed.cmake; edit those files instead.\n")
string(APPEND body "#include \"draw/web_assets.h\"\n\nnamespace cycleperiod::cli::web {\n")
list(LENGTH assets count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET assets ${i} name)
  list(GET assets ${j} file)
  file(READ "${WEB_DIR}/${file}" text)
  string(FIND "${text}" ")web\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's closing mark")
  endif()
  # Raw strings of at most 16 KB each, joined by the compiler.
  string(LENGTH "${text}" size)
  string(APPEND body "const std::string_view ${name} =")
  set(at 0)
  while(at LESS size)
    string(SUBSTRING "${text}" ${at} 16000 piece)
    string(APPEND body "\n    R\"web(${piece})web\"")
    math(EXPR at "${at} + 16000")
  endwhile()
  if(size EQUAL 0)
    string(APPEND body " \"\"")
  endif()
  string(APPEND body ";\n")
endforeach()
string(APPEND body "\n}  // namespace cycleperiod::cli::web\n")
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
