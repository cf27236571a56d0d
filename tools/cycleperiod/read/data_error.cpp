#include "read/data_error.h"

namespace cycleperiod::cli {

std::string Quoted(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace cycleperiod::cli
