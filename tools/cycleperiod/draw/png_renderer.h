// Renders an SVG document to a PNG image in-process, with librsvg and cairo.
// They are loaded when the first PNG is drawn, not at the host's start: a
// run that draws none does not pay for loading them (some 50 libraries).
#pragma once

#include <string>

namespace cycleperiod::cli {

// Loads librsvg (and cairo through it) unless it is loaded already. Throws
// std::runtime_error, naming the Debian package to install, when it cannot
// be loaded.
void LoadPngRenderer();

// The PNG bytes of the picture, at its own size. Throws std::runtime_error
// when the document cannot be rendered (or librsvg cannot be loaded).
std::string RenderPng(const std::string& svg);

// Opens a shared library for the whole run; throws std::runtime_error
// naming `package`, the Debian package that holds it, when it cannot.
void* OpenSharedLibrary(const char* soname, const char* package);

}  // namespace cycleperiod::cli
