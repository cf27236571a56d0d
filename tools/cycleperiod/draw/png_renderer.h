// Renders an SVG document to a PNG image in-process, with librsvg and cairo.
#pragma once

#include <string>

namespace cycleperiod::cli {

// The PNG bytes of the picture, at its own size. Throws std::runtime_error
// when the document cannot be rendered.
std::string RenderPng(const std::string& svg);

}  // namespace cycleperiod::cli
