// One price field read as a number.
#pragma once

#include <optional>
#include <string_view>

namespace cycleperiod::cli {

enum class DecimalMark { Dot, Comma };

// Parses one price: a whole number or decimal with an optional sign and
// exponent ("inf" and "nan" too), rounded correctly to single precision: a
// number beyond its range is infinite (then `overflow`, if given, is set),
// one nearer zero than its smallest value is zero, as a cast of the number
// to float gives. With a comma decimal mark the text holds a comma where a
// dot would be, and no dot.
std::optional<float> ParsePrice(std::string_view text, bool* overflow = nullptr,
                                DecimalMark mark = DecimalMark::Dot);

// ParsePrice of a field trimmed already (no white space at either end).
std::optional<float> ParseTrimmedPrice(std::string_view text, bool* overflow = nullptr,
                                       DecimalMark mark = DecimalMark::Dot);

}  // namespace cycleperiod::cli
