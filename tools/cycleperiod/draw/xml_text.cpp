#include "draw/xml_text.h"

#include <cstdint>

namespace cycleperiod::cli {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `s` and its code
// point, or 0 when the bytes there are not one (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1FU, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0FU, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07U, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3FU);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool AllowedInXml(std::uint32_t code) {
  if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
  return code != 0xFFFE && code != 0xFFFF;
}

// Text made of `bytes`: each valid UTF-8 character as `emit` writes it
// (given its code point and its bytes), each invalid byte as U+FFFD.
template <class Emit>
std::string Transcribe(std::string_view bytes, Emit emit) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t code = 0;
    const std::size_t length = DecodeUtf8(bytes, code);
    if (length == 0) {
      out += Replacement;
      bytes.remove_prefix(1);
      continue;
    }
    emit(out, code, bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string CleanText(std::string_view bytes) {
  return Transcribe(bytes, [](std::string& out, std::uint32_t code, std::string_view character) {
    if (AllowedInXml(code)) out.append(character);
  });
}

std::string XmlText(std::string_view bytes) {
  return Transcribe(bytes, [](std::string& out, std::uint32_t code, std::string_view character) {
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (AllowedInXml(code)) out.append(character);
    }
  });
}

}  // namespace cycleperiod::cli
