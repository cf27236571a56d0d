// The files of the interactive page (tools/cycleperiod/web), built into the
// host so that every page it writes is self-contained.
#pragma once

#include <string_view>

namespace cycleperiod::cli::web {

extern const std::string_view Template;  // chart.html, with {{NAME}} places
extern const std::string_view PageJs;    // chart.js
extern const std::string_view PageCss;   // chart.css
extern const std::string_view UplotJs;   // uPlot, vendored from the npm registry
extern const std::string_view UplotCss;
extern const std::string_view UplotLicense;  // its MIT license, embedded in every page

}  // namespace cycleperiod::cli::web
