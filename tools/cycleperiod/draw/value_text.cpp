/*
 * Writes numbers and durations as text for the chart: TagNumber picks plain, suffixed or exponent
 * form and runs plain numbers through GroupThousands; DurationText scales seconds to the largest
 * fitting unit.
 */
#include "draw/value_text.h"

#include <cmath>
#include <cstdio>

namespace cycleperiod::cli {

std::string TagNumber(double v, int decimals) {
  char text[64];
  const double magnitude = std::fabs(v);
  if (!std::isfinite(v) || magnitude >= 1e15) {
    std::snprintf(text, sizeof text, "%.3e", v);
    return text;
  }
  if (magnitude >= 1e6 - 0.5) {
    static constexpr const char* Suffixes[] = {"M", "B", "T"};
    int k = 0;
    double scaled = v / 1e6;
    // Stops scaling below 999.95 so rounding never shows 1000.0: 999,960,000 becomes 0.99996 and
    // prints "1.000B".
    while (k < 2 && std::fabs(scaled) >= 999.95) {
      scaled /= 1e3;
      ++k;
    }
    const int digits = std::fabs(scaled) >= 100 ? 1 : std::fabs(scaled) >= 10 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f%s", digits, scaled, Suffixes[k]);
    return text;
  }
  if (decimals == 1 && v == std::floor(v)) decimals = 0;
  // Formatted without its sign, which returns only if a nonzero digit shows: -0.001 at two
  // decimals gives "0.00".
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(v));
  const std::string plain = text;
  const bool zero = plain.find_first_not_of("0.") == std::string::npos;
  return GroupThousands((v < 0 && !zero ? "-" : "") + plain);
}

std::string GroupThousands(const std::string& plain) {
  const std::size_t digits = plain.find_first_of("0123456789");
  if (digits == std::string::npos) return plain;
  const std::size_t dot = plain.find('.', digits);
  const std::size_t whole = dot == std::string::npos ? plain.size() : dot;
  std::string out = plain.substr(0, digits);
  for (std::size_t i = digits; i < whole; ++i) {
    // A comma goes before each digit with a multiple of three whole digits left: "-1234567.5"
    // gives "-1,234,567.5".
    if (i > digits && (whole - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out + plain.substr(whole);
}

std::string DurationText(double seconds) {
  char text[32];
  const auto unit = [&](double size, const char* name) {
    const double n = seconds / size;
    std::snprintf(text, sizeof text, n < 9.95 ? "%.1f %s" : "%.0f %s", n, name);
    return std::string(text);
  };
  // Each limit sits half a shown unit early, so 59.7 s reads "1.0 min" rather than "60 s".
  if (seconds < 59.5) return unit(1, "s");
  if (seconds < 3600 - 30) return unit(60, "min");
  if (seconds < 86400 - 1800) return unit(3600, "h");
  return unit(86400, "d");
}

}  // namespace cycleperiod::cli
