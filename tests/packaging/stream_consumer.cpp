// A C++ program built against the installed stream library through its
// pkg-config file, as a user's would be: a stream saved, loaded and
// continued gives the values of one never stopped.
#include <cycleperiod_stream.h>

#include <cstdio>

int main() {
  cycleperiod::Stream whole, first;
  cycleperiod::StreamValues expected{}, got{};
  for (int bar = 0; bar < 80; ++bar) {
    const float high = 10.0f + static_cast<float>(bar % 17), low = high - 2.0f;
    expected = whole.push(high, low);
    if (bar < 40) first.push(high, low);
  }
  cycleperiod::Stream resumed = cycleperiod::Stream::load(first.save());
  for (int bar = 40; bar < 80; ++bar) {
    const float high = 10.0f + static_cast<float>(bar % 17), low = high - 2.0f;
    got = resumed.push(high, low);
  }
  if (got.smooth_period != expected.smooth_period) {
    std::fprintf(stderr, "resumed stream: %g, not %g\n", static_cast<double>(got.smooth_period),
                 static_cast<double>(expected.smooth_period));
    return 1;
  }
  std::printf("stream consumer: smooth period of bar 79 is %g\n",
              static_cast<double>(got.smooth_period));
  return 0;
}
