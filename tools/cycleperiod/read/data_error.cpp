/*
 * Formats faulty text for error messages: Quoted escapes control bytes and shortens long text at a
 * character boundary, adding its full length.
 */
#include "read/data_error.h"

namespace cycleperiod::cli {

std::string Quoted(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string_view shown = text;
  if (shown.size() > MostQuotedBytes) {
    // Cut before a UTF-8 continuation byte, never inside a character.
    std::size_t cut = MostQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    shown = text.substr(0, cut);
  }
  std::string out = "'";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, NUL and DEL become \xNN from the byte's high and low nibbles, so a tab shows
    // as \x09.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += c;
    }
  }
  // A shortened 80000-byte text ends as ...' (80000 bytes), so the reader knows how much was left
  // out.
  if (shown.size() < text.size()) return out + "...' (" + std::to_string(text.size()) + " bytes)";
  return out + "'";
}

}  // namespace cycleperiod::cli
