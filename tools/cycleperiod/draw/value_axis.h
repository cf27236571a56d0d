// The value range of a panel and its ticks at round numbers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cycleperiod::cli {

struct ValueTick {
  double value;
  std::string label;
};

// The range to draw for finite values: all of them, unless a few spikes
// (ratios near a zero denominator) would flatten the rest; then the middle
// 99 percent. A flat or empty set gets a range around its value. The ends
// always differ, whatever the magnitude.
std::pair<double, double> ValueRange(std::vector<double> values);
// The same for floats, which keep a long series' values in half the room.
std::pair<double, double> FloatValueRange(std::vector<float> values);

// A readable value axis has this many labelled ticks.
constexpr int MinTicks = 3;
constexpr int MaxTicks = 7;

// Ticks at multiples of a round step (1, 2, 2.5 or 5 times a power of ten)
// inside [lo, hi]: from MinTicks to MaxTicks of them, as near `wanted` as
// the steps allow; labels have as many digits as the step needs, in
// exponent form for very large or small magnitudes.
std::vector<ValueTick> ValueTicks(double lo, double hi, int wanted);

// Ticks of a logarithmic axis over [lo, hi], both above zero: 1, 2 and 5
// times the powers of ten (fewer multiples where there are many decades),
// labelled as the tags write numbers; round linear ticks within a decade.
std::vector<ValueTick> LogTicks(double lo, double hi, int wanted);

// Ticks at the given values, labelled with the digits `step` needs.
std::vector<ValueTick> FixedTicks(const std::vector<double>& values, double step);

// A round step near range / wanted.
double NiceStep(double range, int wanted);

}  // namespace cycleperiod::cli
