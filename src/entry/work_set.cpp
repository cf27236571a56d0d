#include "entry/work_set.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace cycleperiod {
namespace {

// The series in the order they are obtained and released.
using SeriesMember = double* WorkSet::*;
constexpr std::array<SeriesMember, SeriesCount> RequestOrder = [] {
  std::array<SeriesMember, SeriesCount> order{};
#define CYCLEPERIOD_REQUEST(name, reach, request, start, stage) order[request] = &WorkSet::name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_REQUEST)
#undef CYCLEPERIOD_REQUEST
  return order;
}();

// The doubles between the starts of two series in one buffer: whole cache
// lines, and one line more, so that series of a count of whole pages do not
// all start at the same place in a page, where the loads and stores of one
// bar would alias.
int64_t SeriesStride(int32_t count) { return (int64_t{count} + 7) / 8 * 8 + 8; }

void* ObtainFromSystem(std::size_t bytes) { return std::malloc(bytes); }
void ReleaseToSystem(void* block) { std::free(block); }

}  // namespace

WorkMemory SystemMemory() noexcept { return {ObtainFromSystem, ReleaseToSystem}; }

bool ObtainWorkSet(WorkSet& set, int32_t count, const WorkMemory& memory) noexcept {
  set = WorkSet{};
  // A count whose series cannot even be sized (possible where size_t has
  // 32 bits) is refused like memory that cannot be had.
  if (count <= 0 || static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(double)) return false;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
  for (double* WorkSet::*series : RequestOrder) {
    set.*series = static_cast<double*>(memory.obtain(bytes));
    if (set.*series == nullptr) {
      ReleaseWorkSet(set, memory);
      return false;
    }
  }
  return true;
}

int64_t WorkSetBytes(int32_t count) noexcept {
  if (count < WarmUpBars) return 0;
  return static_cast<int64_t>(SeriesCount) * SeriesStride(count) *
         static_cast<int64_t>(sizeof(double));
}

void PlaceWorkSet(WorkSet& set, int32_t count, void* buffer) noexcept {
  set = WorkSet{};
  auto* next = static_cast<double*>(buffer);
  const auto stride = static_cast<std::size_t>(SeriesStride(count));
  for (double* WorkSet::*series : RequestOrder) {
    set.*series = next;
    next += stride;
  }
}

void ReleaseWorkSet(WorkSet& set, const WorkMemory& memory) noexcept {
  for (double* WorkSet::*series : RequestOrder) {
    if (set.*series != nullptr) memory.release(set.*series);
    set.*series = nullptr;
  }
}

}  // namespace cycleperiod
