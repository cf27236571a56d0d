/*
 * Turns input text into UTF-8. DetectEncoding reads a byte-order mark, or guesses UTF-16 from zero
 * bytes in the header. AsUtf8 passes UTF-8 through as a view and decodes UTF-16 into caller
 * storage. Utf16Decoder handles UTF-16 arriving in chunks, carrying an odd byte or an unpaired
 * high surrogate over to its next call, while FromUtf16 and AppendUtf8 do the unit-by-unit work.
 * IsUtf8 validates strictly, and Windows1252ToUtf8 maps single bytes to code points.
 */
#include "read/encoding.h"

#include <cstdint>

namespace cycleperiod::cli {
namespace {

constexpr std::uint32_t Replacement = 0xFFFD;

// Standard UTF-8 of one to four bytes; for example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::uint32_t Unit(std::string_view bytes, std::size_t i, bool bigEndian) {
  const std::uint32_t a = static_cast<unsigned char>(bytes[i]);
  const std::uint32_t b = static_cast<unsigned char>(bytes[i + 1]);
  return bigEndian ? (a << 8U) | b : (b << 8U) | a;
}

bool IsHigh(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// Appends the UTF-8 of whole units; returns the bytes used. Unless `final`,
// an odd last byte and a high surrogate at the end are left for later.
std::size_t FromUtf16(std::string_view bytes, bool bigEndian, bool final, std::string& out) {
  // The loop stops one byte short of an odd length; that last byte is handled after the loop.
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t u = Unit(bytes, i, bigEndian);
    // A surrogate pair is only combined when both of its units are present in `bytes`.
    if (IsHigh(u) && i + 3 < bytes.size()) {
      const std::uint32_t next = Unit(bytes, i + 2, bigEndian);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10U) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (IsHigh(u) && !final && i + 3 >= bytes.size()) return i;  // its pair may follow
    // A lone low surrogate, or an unpaired high one in final or mid-text position, becomes U+FFFD.
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? Replacement : u);
  }
  // An odd trailing byte can only be completed by later input; at the end, it becomes one
  // replacement character.
  if (i < bytes.size() && final) {
    AppendUtf8(out, Replacement);
    ++i;
  }
  return i;
}

// Windows-1252's bytes 0x80 to 0x9F; the others are Latin-1's, U+00A0 on.
constexpr std::uint16_t Windows1252High[32] = {
    0x20AC,      Replacement, 0x201A, 0x0192, 0x2026,      0x2020,      0x2021,      0x02C6,
    0x2030,      0x0160,      0x2039, 0x0152, Replacement, 0x017D,      Replacement, Replacement,
    Replacement, 0x2018,      0x2019, 0x201C, 0x201D,      0x2022,      0x2013,      0x2014,
    0x02DC,      0x2122,      0x0161, 0x203A, 0x0153,      Replacement, 0x017E,      0x0178};

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only start overlong two-byte forms, and F5 and
    // above because they would exceed U+10FFFF.
    const std::size_t length = c >= 0xC2 && c < 0xE0   ? 2
                               : c >= 0xE0 && c < 0xF0 ? 3
                               : c >= 0xF0 && c < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
    std::uint32_t code = c & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0U) != 0x80) return false;
      code = (code << 6U) | (next & 0x3FU);
    }
    constexpr std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms (for example, C0 80 for NUL), surrogates and code points past U+10FFFF are
    // all refused.
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside 0x80–0x9F map to the same code point, as in Latin-1.
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : byte);
  }
  return out;
}

Encoding DetectEncoding(std::string_view text, std::size_t& markLength) {
  markLength = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    markLength = 3;
    return Encoding::Utf8;
  }
  // Set before both UTF-16 checks so each can return directly; it is reset to 0 if neither
  // matches.
  markLength = 2;
  if (text.substr(0, 2) == "\xFF\xFE") return Encoding::Utf16LittleEndian;
  if (text.substr(0, 2) == "\xFE\xFF") return Encoding::Utf16BigEndian;
  markLength = 0;
  // Without a mark: ASCII letters of a header with a zero byte beside each.
  if (text.size() >= 4 && text[0] != '\0' && text[1] == '\0' && text[2] != '\0' && text[3] == '\0')
    return Encoding::Utf16LittleEndian;
  if (text.size() >= 4 && text[0] == '\0' && text[1] != '\0' && text[2] == '\0' && text[3] != '\0')
    return Encoding::Utf16BigEndian;
  return Encoding::Utf8;
}

void Utf16Decoder::Decode(std::string_view bytes, bool final, std::string& out) {
  if (carry_.empty()) {
    // Without carried bytes, the chunk is decoded in place and only its unused tail is copied.
    const std::size_t used = FromUtf16(bytes, bigEndian_, final, out);
    carry_.assign(bytes.substr(used));
    return;
  }
  // Carried bytes go in front of the new chunk so that a split unit or pair is rejoined.
  carry_.append(bytes);
  const std::size_t used = FromUtf16(carry_, bigEndian_, final, out);
  carry_.erase(0, used);
}

std::string_view AsUtf8(std::string_view text, std::string& storage) {
  std::size_t mark = 0;
  const Encoding encoding = DetectEncoding(text, mark);
  // UTF-8 needs no copy: the view just skips any mark, so it lives as long as `text`.
  if (encoding == Encoding::Utf8) return text.substr(mark);
  storage.clear();
  // Two UTF-16 bytes per ASCII character make half the input's size a first guess; the returned
  // view points into `storage`, which must outlive it.
  storage.reserve(text.size() / 2);
  Utf16Decoder(encoding == Encoding::Utf16BigEndian).Decode(text.substr(mark), true, storage);
  return storage;
}

}  // namespace cycleperiod::cli
