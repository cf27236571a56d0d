// How the chart writes a value for people: the tags at the panels' right
// edge and the page's read-out (chart.js follows the same rules).
#pragma once

#include <cstdint>
#include <string>

namespace cycleperiod::cli {

// `v` with `decimals` digits after the point and commas between the
// thousands (106,196.6); from a million on, four digits and a suffix
// (15.57M, 2.300B, 1.000T); from a thousand trillion on, exponent form.
// A whole number keeps no needless decimal ("100", not "100.0", where one
// decimal is asked for).
std::string TagNumber(double v, int decimals);

// A number written with "%f" (a sign, digits, a point and decimals), with
// commas between the thousands of its whole part.
std::string GroupThousands(const std::string& plain);

// A span of `seconds` as a trader says it: "42 s", "21 min", "3.5 h".
std::string DurationText(double seconds);

}  // namespace cycleperiod::cli
