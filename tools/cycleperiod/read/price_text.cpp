#include "read/price_text.h"

#include <cctype>
#include <charconv>
#include <string>

namespace cycleperiod::cli {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<float> ParsePrice(std::string_view text, bool* outOfRange, DecimalMark mark) {
  text = Trim(text);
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
  if (outOfRange != nullptr) *outOfRange = error == std::errc::result_out_of_range;
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace cycleperiod::cli
