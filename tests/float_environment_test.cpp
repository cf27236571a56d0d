// A host's floating-point settings (flush to zero, denormals as zero, another
// rounding mode, as a fast-math build sets them) must change no result, and
// must be the host's again after the call.
#include <gtest/gtest.h>

#include <cfenv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "test_support.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define HAS_SSE_CONTROL 1
#endif

namespace cycleperiod::test {
namespace {

// The high and low columns of the bundled sample.
Prices Sample() {
  std::ifstream in(CYCLEPERIOD_SAMPLE);
  std::string line;
  std::getline(in, line);  // date,open,high,low,close,volume
  Prices p;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string date, open, high, low;
    std::getline(fields, date, ',');
    std::getline(fields, open, ',');
    std::getline(fields, high, ',');
    std::getline(fields, low, ',');
    p.high.push_back(std::stof(high));
    p.low.push_back(std::stof(low));
  }
  return p;
}

// A range of 1 on bars 0 to 7, none after: the smoothed range runs down
// through the subnormals, where flushing would end the measure early.
Prices Underflow() {
  Prices p = Flat(3400, 100.0F, 100.0F);
  for (size_t l = 0; l <= WarmUpBars; ++l) p.high[l] = 101.0F;
  return p;
}

struct Settings {
  int rounding;
  unsigned control;  // the SSE control register, where there is one
};

Settings Current() {
#ifdef HAS_SSE_CONTROL
  return {std::fegetround(), _mm_getcsr() & ~0x3FU};
#else
  return {std::fegetround(), 0};
#endif
}

// Rounding toward zero, and on x86 flush-to-zero, denormals-are-zero and
// traps on division by zero and invalid operations (which the phase ratios
// of bars 7 and 8 always raise).
void SetHostileSettings() {
  std::fesetround(FE_TOWARDZERO);
#ifdef HAS_SSE_CONTROL
  std::feclearexcept(FE_ALL_EXCEPT);
  _mm_setcsr((_mm_getcsr() | 0x8040U) & ~0x0280U);  // FTZ | DAZ, unmask ZE and IE
#endif
}

TEST(FloatEnvironment, HostSettingsChangeNoResultAndAreKept) {
  const Prices series[] = {Sample(), Underflow(), Noisy(3000)};
  ASSERT_EQ(series[0].count(), 1047);
  for (const Prices& p : series) {
    for (int32_t selector = 1; selector <= 10; ++selector) {
      const std::vector<float> expected = Call(p, selector);
      std::vector<float> got;
      Settings before{}, after{};
      std::thread host([&] {
        SetHostileSettings();
        before = Current();
        got = Call(p, selector);
        after = Current();
      });
      host.join();
      EXPECT_EQ(after.rounding, FE_TOWARDZERO);
      EXPECT_EQ(after.rounding, before.rounding);
      EXPECT_EQ(after.control, before.control);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t l = 0; l < got.size(); ++l)
        ASSERT_EQ(Bits(got[l]), Bits(expected[l])) << "selector " << selector << ", bar " << l;
    }
  }
  // The figure that flushing changed: 6432.004 at the last bar.
  EXPECT_NEAR(Call(series[1], Snr)[3399], 6432.004, 0.0005);
}

}  // namespace
}  // namespace cycleperiod::test
