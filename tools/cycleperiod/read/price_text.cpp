#include "read/price_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "read/trim.h"

namespace cycleperiod::cli {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number that single precision cannot hold lies beyond its
// largest value (otherwise it is nearer zero than half its smallest): the
// power of ten of its first nonzero digit, plus its exponent, is at least 0.
// `number` is text that from_chars has read whole.
bool BeyondLargest(std::string_view number) {
  std::size_t at = !number.empty() && number.front() == '-' ? 1 : 0;
  std::int64_t power = 0;
  bool found = false;
  for (; at < number.size() && IsDigit(number[at]); ++at) {
    if (found) {
      ++power;
    } else if (number[at] != '0') {
      found = true;
    }
  }
  if (at < number.size() && number[at] == '.') {
    ++at;
    for (std::int64_t place = 1; at < number.size() && IsDigit(number[at]); ++at, ++place) {
      if (!found && number[at] != '0') {
        found = true;
        power = -place;
      }
    }
  }
  std::int64_t exponent = 0;
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool negative = at < number.size() && number[at] == '-';
    if (at < number.size() && (number[at] == '-' || number[at] == '+')) ++at;
    // Saturated: far past any power a price's digits could offset.
    for (; at < number.size() && IsDigit(number[at]); ++at)
      exponent = std::min<std::int64_t>(exponent * 10 + (number[at] - '0'), 1'000'000'000'000);
    if (negative) exponent = -exponent;
  }
  return power + exponent >= 0;
}

constexpr std::string_view CurrencySigns[] = {"$", "\u20AC", "\u00A3", "\u00A5"};

// Spaces that European exports put between a number and its currency sign
// or between groups of thousands: a space, a no-break space and a narrow
// no-break space (as French locales write 1 803,10).
constexpr std::string_view Spaces[] = {" ", "\u00A0", "\u202F"};

// The length of a space at the start of `text`, or 0.
std::size_t SpaceAt(std::string_view text) {
  for (const std::string_view space : Spaces) {
    if (text.substr(0, space.size()) == space) return space.size();
  }
  return 0;
}

// The length of a currency sign at the start of `text` ($, €, £, ¥ and
// the spaces after it), or 0.
std::size_t CurrencySign(std::string_view text) {
  std::size_t at = 0;
  for (const std::string_view sign : CurrencySigns) {
    if (text.substr(0, sign.size()) == sign) {
      at = sign.size();
      break;
    }
  }
  while (at > 0 && at < text.size() && text[at] == ' ') ++at;
  return at;
}

// The length of a currency sign at the end of `text` and the spaces before
// it (1.803,10 €, as European exports write prices), or 0.
std::size_t TrailingCurrencySign(std::string_view text) {
  for (const std::string_view sign : CurrencySigns) {
    if (text.size() <= sign.size() || text.substr(text.size() - sign.size()) != sign) continue;
    std::size_t at = text.size() - sign.size();
    for (bool more = true; more;) {
      more = false;
      for (const std::string_view space : Spaces) {
        if (at > space.size() && text.substr(at - space.size(), space.size()) == space) {
          at -= space.size();
          more = true;
        }
      }
    }
    return text.size() - at;
  }
  return 0;
}

// Whether `digits` are 1 to 3 digits, then groups of exactly three, each
// after a `separator`: 1,803 and 12.345.678.
bool InGroupsOfThree(std::string_view digits, char separator) {
  const std::size_t first = digits.find(separator);
  if (first == 0 || first > 3) return false;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    const bool separatorHere = at >= first && (at - first) % 4 == 0;
    if (separatorHere ? digits[at] != separator : !IsDigit(digits[at])) return false;
  }
  return (digits.size() - first) % 4 == 0;
}

// A price as from_chars reads it: its sign, then the number without a
// currency sign and thousands separators, the decimal mark a dot. Nothing
// when its separators are not in groups of three.
std::optional<std::string> Plain(std::string_view text, DecimalMark mark) {
  std::string out;
  bool signed_ = false;
  const auto isSign = [&] { return !text.empty() && (text.front() == '-' || text.front() == '+'); };
  const auto sign = [&] {
    if (signed_ || !isSign()) return;
    // from_chars takes a minus but no plus.
    if (text.front() == '-') out += '-';
    text.remove_prefix(1);
    signed_ = true;
  };
  sign();
  const std::size_t leading = CurrencySign(text);
  if (leading > 0) {
    text.remove_prefix(leading);
    sign();
  }
  if (isSign()) return std::nullopt;
  if (const std::size_t trailing = TrailingCurrencySign(text); trailing > 0 && leading == 0) {
    text.remove_suffix(trailing);
  }
  const char decimal = mark == DecimalMark::Comma ? ',' : '.';
  char thousands = mark == DecimalMark::Comma ? '.' : ',';
  const std::size_t point = text.find(decimal);
  std::string_view whole = text.substr(0, point);
  // Spaces between thousands stand for one separator, never mixed with the
  // other kind: 1 803,10 and 1 803.10.
  std::string spaced;
  for (std::size_t at = 0; at < whole.size();) {
    if (const std::size_t space = SpaceAt(whole.substr(at)); space > 0) {
      spaced += ' ';
      at += space;
    } else {
      spaced += whole[at++];
    }
  }
  if (spaced.find(' ') != std::string::npos) {
    if (spaced.find(thousands) != std::string::npos) return std::nullopt;
    thousands = ' ';
    whole = spaced;
  }
  if (whole.find(thousands) != std::string_view::npos) {
    if (!InGroupsOfThree(whole, thousands)) return std::nullopt;
    for (const char c : whole) {
      if (c != thousands) out += c;
    }
  } else {
    out += whole;
  }
  if (point != std::string_view::npos) (out += '.') += text.substr(point + 1);
  return out;
}

}  // namespace

std::optional<float> ParsePrice(std::string_view text, bool* overflow, DecimalMark mark) {
  return ParseTrimmedPrice(Trim(text), overflow, mark);
}

std::optional<float> ParseTrimmedPrice(std::string_view text, bool* overflow, DecimalMark mark) {
  if (overflow != nullptr) *overflow = false;
  if (float value = 0.0F; ReadUsualPrice(text, mark, value)) return value;
  // One sign and one currency sign, in either order, and thousands
  // separators are dropped; a sign after a sign (+-5) is refused.
  const std::optional<std::string> plain = Plain(text, mark);
  if (!plain) return std::nullopt;
  text = *plain;
  if (text.empty() || text == "-") return std::nullopt;
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Correctly rounded, such a number is infinite or zero.
    const float sign = text.front() == '-' ? -1.0F : 1.0F;
    const bool beyond = BeyondLargest(text);
    if (overflow != nullptr) *overflow = beyond;
    return std::copysign(beyond ? std::numeric_limits<float>::infinity() : 0.0F, sign);
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace cycleperiod::cli
