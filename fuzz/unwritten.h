// The value the fuzz targets and the tests fill an array with before a call,
// so that a slot the call leaves unwritten shows: a NaN with a payload of its
// own, which no computation gives (every NaN the libraries write is the one
// quiet NaN).
#pragma once

#include <cstdint>
#include <cstring>

namespace cycleperiod::test {

inline const float Unwritten = [] {
  const std::uint32_t bits = 0x7FC5A5A5U;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}();

}  // namespace cycleperiod::test
