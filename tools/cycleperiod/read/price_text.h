// One price field read as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cycleperiod::cli {

enum class DecimalMark { Dot, Comma };

// Parses one price: a whole number or decimal with an optional sign and
// exponent ("inf" and "nan" too), rounded correctly to single precision: a
// number beyond its range is infinite (then `overflow`, if given, is set),
// one nearer zero than its smallest value is zero, as a cast of the number
// to float gives. A currency sign ($, €, £, ¥) before or after the number
// is dropped, and so are thousands separators in groups of exactly three
// digits (commas with a dot decimal mark, 1,803.10; dots with a comma
// decimal mark, 1.803,10; spaces with either, 1 803,10); with a comma
// decimal mark the text holds a comma where a dot would be.
std::optional<float> ParsePrice(std::string_view text, bool* overflow = nullptr,
                                DecimalMark mark = DecimalMark::Dot);

// ParsePrice of a field trimmed already (no white space at either end).
std::optional<float> ParseTrimmedPrice(std::string_view text, bool* overflow = nullptr,
                                       DecimalMark mark = DecimalMark::Dot);

// ParseTrimmedPrice of a price of the usual shape (an optional minus,
// digits, and at most one decimal mark with digits after it), inline for
// the rows' loop: false for anything else, which ParseTrimmedPrice reads.
// With nine digits or fewer making an integer no larger than 2^24, the
// integer and the power of ten it is divided by are both floats exactly,
// so one division, correctly rounded, rounds the price correctly.
inline bool ReadUsualPrice(std::string_view text, DecimalMark mark, float& value) {
  static constexpr float PowersOfTen[] = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F,
                                          1e5F, 1e6F, 1e7F, 1e8F, 1e9F};
  const auto digit = [](char c) { return static_cast<unsigned>(c) - unsigned{'0'}; };
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  at += negative ? 1 : 0;
  std::uint32_t digits = 0;
  std::size_t count = 0, places = 0;
  for (; at != end && digit(*at) <= 9; ++at, ++count) digits = digits * 10 + digit(*at);
  if (count == 0 || count > 9) return false;
  if (at != end && *at == (mark == DecimalMark::Comma ? ',' : '.')) {
    const char* const first = ++at;
    for (; at != end && digit(*at) <= 9 && count < 9; ++at, ++count)
      digits = digits * 10 + digit(*at);
    places = static_cast<std::size_t>(at - first);
    if (places == 0) return false;
  }
  if (at != end || digits > std::uint32_t{1} << 24) return false;
  const float magnitude = static_cast<float>(digits) / PowersOfTen[places];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace cycleperiod::cli
