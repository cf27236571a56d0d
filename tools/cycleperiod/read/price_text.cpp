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

}  // namespace

std::optional<float> ParsePrice(std::string_view text, bool* overflow, DecimalMark mark) {
  return ParseTrimmedPrice(Trim(text), overflow, mark);
}

std::optional<float> ParseTrimmedPrice(std::string_view text, bool* overflow, DecimalMark mark) {
  if (overflow != nullptr) *overflow = false;
  if (float value = 0.0F; ReadUsualPrice(text, mark, value)) return value;
  // from_chars takes a minus but no plus: one plus is dropped, and a plus
  // followed by another sign (+-5) is refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::string swapped;
  if (mark == DecimalMark::Comma) {
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    swapped.assign(text);
    const std::size_t comma = swapped.find(',');
    if (comma != std::string::npos) swapped[comma] = '.';
    text = swapped;
  }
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
