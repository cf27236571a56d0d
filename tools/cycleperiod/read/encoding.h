// The input's encoding: UTF-8 as it is, UTF-16 converted to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cycleperiod::cli {

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian };

// The encoding of a text from its first four bytes (fewer only when the
// text is shorter): UTF-16 with a byte-order mark, or recognised by the zero
// bytes of ASCII text; UTF-8 otherwise. `markLength` receives the length of
// the byte-order mark (UTF-8's too).
Encoding DetectEncoding(std::string_view start, std::size_t& markLength);

// Converts UTF-16 to UTF-8 piece by piece, with U+FFFD for unpaired
// surrogates and an odd last byte; a unit or a surrogate pair cut between
// two pieces is kept for the next one, so that the pieces give the text of
// the whole.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}
  // Appends the UTF-8 of `bytes` to `out`; `final` on the last piece.
  void Decode(std::string_view bytes, bool final, std::string& out);

 private:
  bool bigEndian_;
  std::string carry_;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// Windows-1252 text as UTF-8 (its five unused bytes as U+FFFD), the usual
// encoding of exports that are not UTF-8.
std::string Windows1252ToUtf8(std::string_view text);

// The text as UTF-8, without a byte-order mark: UTF-16 is converted, and
// anything else is returned as it is. The result views `text` or `storage`.
std::string_view AsUtf8(std::string_view text, std::string& storage);

}  // namespace cycleperiod::cli
