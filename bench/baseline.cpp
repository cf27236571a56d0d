/*
 * Computes one chosen series per bar from high and low prices and writes it as a float into
 * result. Bar midpoints are differenced against the midpoint seven bars back, then fed into
 * recursive in-phase and quadrature filters. Selector 4 returns a smoothed log ratio of filter
 * power to squared range and skips the phase work. Selectors 1 and 5 upward run the phase and
 * period steps, and the others pick one intermediate value. All intermediates are zero-filled
 * vectors of count entries, so lookbacks into early bars read zeros.
 */
#include "baseline.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cycleperiod.h"

namespace cycleperiod::bench {

void BaselineCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                         float* result) {
  // With fewer than seven bars, nothing is written into result.
  if (count < 7) return;
  const auto n = static_cast<size_t>(count);
  std::vector<double> inPhase(n), quadrature(n), phase(n), deltaPhase(n), instPeriod(n),
      smoothPeriod(n), median(n), detrend(n), snr(n), rangeAvg(n), powerAvg(n);
  // Only the midpoint is set for the first seven bars, so that bar 7's detrend has its lookback;
  // every other intermediate stays zero there.
  for (int32_t j = 0; j < 7; ++j) {
    result[j] = CYCLEPERIOD_NO_VALUE;
    median[j] = (static_cast<double>(low[j]) + high[j]) * 0.5;
  }
  for (int32_t l = 7; l < count; ++l) {
    median[l] = (static_cast<double>(high[l]) + low[l]) * 0.5;
    detrend[l] = median[l] - median[l - 7];
    inPhase[l] = (detrend[l - 4] - detrend[l - 2] * 0.635) * 1.25 + inPhase[l - 3] * 0.635;
    quadrature[l] = (detrend[l - 2] - detrend[l] * 0.338) + quadrature[l - 2] * 0.338;
    if (selector == 4) {
      rangeAvg[l] = (static_cast<double>(high[l]) - low[l]) * 0.2 + rangeAvg[l - 1] * 0.8;
      powerAvg[l] =
          (inPhase[l] * inPhase[l] + quadrature[l] * quadrature[l]) * 0.2 + powerAvg[l - 1] * 0.8;
      // The negated test also catches NaN, and the floor keeps the logarithm finite.
      if (!(powerAvg[l] >= 0.001)) powerAvg[l] = 0.001;
      snr[l] = snr[l - 1];
      // A zero range carries the previous value forward.
      if (rangeAvg[l] > 0) {
        snr[l] = (10 * std::log(powerAvg[l] / (rangeAvg[l] * rangeAvg[l])) / std::log(10.0) + 1.9) *
                     0.25 +
                 snr[l - 1] * 0.75;
      }
      result[l] = static_cast<float>(snr[l]);
      continue;
    }
    if (selector == 1 || selector >= 5) {
      const double si = inPhase[l - 1] + inPhase[l];
      const double sq = quadrature[l] + quadrature[l - 1];
      // A zero in-phase sum gives phase 0 instead of a division by zero.
      phase[l] = std::fabs(si) > 0 ? std::atan(std::fabs(sq / si)) * 57.29577951471995 : 0.0;
      if (inPhase[l] < 0 && quadrature[l] > 0) phase[l] = 180 - phase[l];
      if (inPhase[l] < 0 && quadrature[l] < 0) phase[l] = phase[l] + 180;
      if (inPhase[l] > 0 && quadrature[l] < 0) phase[l] = 360 - phase[l];
      deltaPhase[l] = phase[l - 1] - phase[l];
      // Wraps across 360: a previous phase of 10 and a current phase of 350 give 20, not -340.
      if (phase[l - 1] < 90 && phase[l] > 270) deltaPhase[l] = (phase[l - 1] + 360) - phase[l];
      if (deltaPhase[l] < 1) deltaPhase[l] = 1;
      if (deltaPhase[l] > 60) deltaPhase[l] = 60;
      instPeriod[l] = 0;
      double sum = 0;
      // Counts bars back until the summed deltas pass 360. At a steady 18 per bar the sum reaches
      // 378 at m = 20, so the period is 20.
      for (int32_t m = 0; m <= 50 && m <= l; ++m) {
        sum += deltaPhase[l - m];
        if (sum > 360) {
          instPeriod[l] = m;
          break;
        }
      }
      if (instPeriod[l] == 0) instPeriod[l] = instPeriod[l - 1];
      smoothPeriod[l] = smoothPeriod[l - 1] * 0.75 + instPeriod[l] * 0.25;
    }
    const double ratio = (quadrature[l - 1] + quadrature[l]) / (inPhase[l - 1] + inPhase[l]);
    switch (selector) {
      case 1:
        result[l] = static_cast<float>(smoothPeriod[l]);
        break;
      case 2:
        result[l] = static_cast<float>(inPhase[l]);
        break;
      case 3:
        result[l] = static_cast<float>(quadrature[l]);
        break;
      case 5:
        result[l] = static_cast<float>(instPeriod[l]);
        break;
      case 6:
        result[l] = static_cast<float>(deltaPhase[l]);
        break;
      case 7:
        result[l] = static_cast<float>(phase[l]);
        break;
      case 8:
        result[l] = static_cast<float>(ratio);
        break;
      case 9:
        result[l] = static_cast<float>(std::fabs(ratio));
        break;
      case 10:
        result[l] = static_cast<float>(std::atan(std::fabs(ratio)));
        break;
      // Other selectors, such as 0 or 11, leave result unwritten from bar 7 on.
      default:
        break;
    }
  }
}

}  // namespace cycleperiod::bench
