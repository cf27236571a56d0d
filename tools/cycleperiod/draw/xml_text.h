// Text of any bytes made fit for an XML document.
#pragma once

#include <string>
#include <string_view>

namespace cycleperiod::cli {

// Escapes markup characters; keeps valid UTF-8, replaces each invalid
// sequence with U+FFFD and drops the characters XML 1.0 forbids (control
// characters other than tab, line feed and carriage return; U+FFFE, U+FFFF).
std::string XmlText(std::string_view bytes);

// The same text with nothing escaped: valid UTF-8 free of the characters
// XML forbids, for a writer that escapes for its own syntax.
std::string CleanText(std::string_view bytes);

}  // namespace cycleperiod::cli
