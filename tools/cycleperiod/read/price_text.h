// One price field read as a number.
#pragma once

#include <optional>
#include <string_view>

namespace cycleperiod::cli {

enum class DecimalMark { Dot, Comma };

// Parses one price: a whole number or decimal with an optional sign and
// exponent ("inf" and "nan" too), rounded correctly to single precision.
// With a comma decimal mark the text holds a comma where a dot would be, and
// no dot. On failure `outOfRange`, if given, tells a number too large or
// too small.
std::optional<float> ParsePrice(std::string_view text, bool* outOfRange = nullptr,
                                DecimalMark mark = DecimalMark::Dot);

}  // namespace cycleperiod::cli
