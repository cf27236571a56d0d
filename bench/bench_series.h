// The price series of the benchmarks, from fixed seeds.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace cycleperiod::bench {

struct Prices {
  std::vector<float> high;
  std::vector<float> low;
};

enum class Shape { Cycle, Walk };

inline const char* Name(Shape shape) { return shape == Shape::Cycle ? "cycle20" : "walk"; }

// Cycle: a steady 20-bar cycle plus noise. Walk: a random walk.
inline Prices MakePrices(Shape shape, int32_t count) {
  std::mt19937 random(20240601);
  std::normal_distribution<double> noise(0.0, 1.0);
  Prices p;
  p.high.reserve(static_cast<size_t>(count));
  p.low.reserve(static_cast<size_t>(count));
  double walk = 100.0;
  for (int32_t l = 0; l < count; ++l) {
    double median;
    if (shape == Shape::Cycle) {
      median =
          100.0 + 2.0 * std::sin(2.0 * 3.14159265358979323846 * l / 20.0) + 0.3 * noise(random);
    } else {
      walk += noise(random);
      median = walk;
    }
    const double half = 0.5 + 0.25 * std::fabs(noise(random));
    p.high.push_back(static_cast<float>(median + half));
    p.low.push_back(static_cast<float>(median - half));
  }
  return p;
}

}  // namespace cycleperiod::bench
