// White space around a field, as the C locale's isspace sees it (without a
// call per byte: fields are trimmed several times per row).
#pragma once

#include <string_view>

namespace cycleperiod::cli {

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace cycleperiod::cli
