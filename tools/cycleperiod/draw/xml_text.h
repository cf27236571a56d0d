// Text of any bytes made fit for an XML document.
#pragma once

#include <string>
#include <string_view>

namespace cycleperiod::cli {

// Escapes markup characters; keeps valid UTF-8, replaces each invalid
// sequence with U+FFFD and drops the characters XML 1.0 forbids (control
// characters other than tab, line feed and carriage return; U+FFFE, U+FFFF).
std::string XmlText(std::string_view bytes);

}  // namespace cycleperiod::cli
