// A call over INT32_MAX bars, the largest count there is: every bar index
// must be formed without overflow, and the last bars must hold their right
// values. The arrays are honest but small: each is one chunk of memory
// mapped over and over, so bar l and bar l + ChunkBytes / size share a
// place. That is sound here because no stage reads further back than 64
// bars, far less than a chunk. The arrays the call touches are mapped with
// their pages entered at once (MAP_POPULATE): millions of page faults, one
// a page, would otherwise take most of the test's time. The series that no
// stage of the call writes are left alone, as entering them costs too.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "analysis/all_outputs.h"
#include "analysis/bar_series.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

constexpr size_t ChunkBytes = size_t{8} << 20;

// A chunk of shared memory, filled with `value`.
int Chunk(float value) {
  const int fd = memfd_create("chunk", 0);
  EXPECT_EQ(ftruncate(fd, ChunkBytes), 0);
  void* view = mmap(nullptr, ChunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  auto* floats = static_cast<float*>(view);
  for (size_t i = 0; i < ChunkBytes / sizeof(float); ++i) floats[i] = value;
  munmap(view, ChunkBytes);
  return fd;
}

// `bytes` of address space whose every chunk is `fd`, but the last, which
// is `lastFd`, its pages entered at once when `populate` is set. Null when
// the mapping cannot be made.
void* MapRepeated(size_t bytes, int fd, int lastFd, bool populate) {
  const size_t total = (bytes + ChunkBytes - 1) / ChunkBytes * ChunkBytes;
  void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  for (size_t at = 0; at < total; at += ChunkBytes) {
    const int source = at + ChunkBytes >= total ? lastFd : fd;
    if (mmap(static_cast<char*>(base) + at, ChunkBytes, PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_FIXED | (populate ? MAP_POPULATE : 0), source, 0) == MAP_FAILED) {
      munmap(base, total);
      return nullptr;
    }
  }
  return base;
}

// The selector the test runs: the block loop is the same for every
// selector, and the components alone keep the pass short.
constexpr int32_t Selector = InPhase;

// Work memory of that kind, a chunk of its own for each series; the series
// that the selector's stages write are populated, the others never touched.
struct RepeatedMemory {
  static inline std::map<void*, std::pair<size_t, int>> blocks;
  static inline int32_t requests = 0;

  static bool Written(int32_t request) {
    for (const SeriesFacts& s : BarSeries)
      if (s.request == request) return Runs(StagesFor(Selector), s.stage);
    return false;
  }
  static void* Obtain(size_t bytes) {
    const int fd = Chunk(0.0F);
    void* base = MapRepeated(bytes, fd, fd, Written(requests++));
    if (base == nullptr) {
      close(fd);
      return nullptr;
    }
    blocks[base] = {bytes, fd};
    return base;
  }
  static void Release(void* block) {
    const auto [bytes, fd] = blocks.at(block);
    munmap(block, (bytes + ChunkBytes - 1) / ChunkBytes * ChunkBytes);
    close(fd);
    blocks.erase(block);
  }
};

TEST(LargeCount, TheLargestCountIsComputedToItsLastBar) {
  constexpr int32_t count = std::numeric_limits<int32_t>::max();
  constexpr size_t bytes = size_t{count} * sizeof(float);
  constexpr size_t chunkBars = ChunkBytes / sizeof(float);
  // The last chunk starts at the bar that is a multiple of the chunk.
  const size_t lastChunkBar = (size_t{count} - 1) / chunkBars * chunkBars;

  const int highFd = Chunk(100.5F), lowFd = Chunk(99.5F);
  const int resultFd = Chunk(Unwritten), lastResultFd = Chunk(Unwritten);
  auto* high = static_cast<float*>(MapRepeated(bytes, highFd, highFd, true));
  auto* low = static_cast<float*>(MapRepeated(bytes, lowFd, lowFd, true));
  auto* result = static_cast<float*>(MapRepeated(bytes, resultFd, lastResultFd, true));
  ASSERT_TRUE(high && low && result);

  const WorkMemory memory{RepeatedMemory::Obtain, RepeatedMemory::Release};
  RunCyclePeriod(high, low, Selector, count, result, memory);
  EXPECT_TRUE(RepeatedMemory::blocks.empty());

  // Flat prices have no in-phase component: 0 on every bar that the last
  // chunk shows, the last bar included.
  for (size_t l = lastChunkBar; l < size_t{count}; ++l)
    ASSERT_EQ(Bits(result[l]), Bits(0.0F)) << "bar " << l;

  for (float* array : {high, low, result})
    munmap(array, (bytes + ChunkBytes - 1) / ChunkBytes * ChunkBytes);
  for (int fd : {highFd, lowFd, resultFd, lastResultFd}) close(fd);
}

// The last few hundred bars only matter to the stages, so a bar state that
// keeps the last 64 bars can run them at the top of the index range: the
// same prices give the same values at bars near INT32_MAX as from bar 7 on,
// a NaN among the last 51 bars included.
struct Last64 {
  double bars[64] = {};
  double& operator[](int32_t l) { return bars[static_cast<uint32_t>(l) & 63]; }
  const double& operator[](int32_t l) const { return bars[static_cast<uint32_t>(l) & 63]; }
};
struct RingBars {
#define CYCLEPERIOD_LAST_64(name, reach, request, start, stage) Last64 name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_LAST_64)
#undef CYCLEPERIOD_LAST_64
  PeriodSearch PeriodSums;
};

// Every stage over `p`, a bar at a time as a stream runs them, with bar 0 at
// index `first`; then the period search alone over phases that fall by
// steady steps (ties at 360 among them), with a NaN phase 20 bars before the
// end.
std::vector<double> RunFrom(int32_t first, const Prices& p) {
  RingBars w;
  std::vector<double> values;
  for (int32_t j = 0; j < WarmUpBars; ++j)
    WarmUpBar(first + j, p.high[size_t(j)], p.low[size_t(j)], w);
  for (int32_t j = WarmUpBars; j < p.count(); ++j) {
    const int32_t l = first + j;
    MeasureAllOutputs(l, p.high[size_t(j)], p.low[size_t(j)], w);
    values.insert(values.end(), {w.InPhase[l], w.Quadrature[l], w.Snr[l], w.Phase[l],
                                 w.DeltaPhase[l], w.InstPeriod[l], w.SmoothPeriod[l]});
  }
  RingBars phases;
  double phase = 0.0;
  const double steps[] = {23.5, 18, 40, 45, 60, 360.0 / 7, 7};
  for (int32_t j = WarmUpBars; j < p.count(); ++j) {
    const int32_t l = first + j;
    phase =
        std::fmod(phase + 360.0 - steps[size_t((p.count() - j) / 150) % std::size(steps)], 360.0);
    phases.Phase[l] = j == p.count() - 20 ? std::nan("") : phase;
    UpdatePeriodFromPhase(l, phases.Phase[l], phases);
    values.insert(values.end(), {phases.DeltaPhase[l], phases.InstPeriod[l]});
  }
  return values;
}

TEST(LargeCount, TheStagesRunAtTheTopOfTheIndexRange) {
  // The last bar is INT32_MAX - 1, and the top run starts at a multiple of
  // 64, where the ring places bar 0 of the other.
  const Prices p = Noisy(79 * 64 - 1);
  const int32_t top = std::numeric_limits<int32_t>::max() - p.count();
  ASSERT_EQ(top % 64, 0);
  const std::vector<double> fromStart = RunFrom(0, p), fromTop = RunFrom(top, p);
  ASSERT_EQ(fromStart.size(), fromTop.size());
  for (size_t k = 0; k < fromStart.size(); ++k)
    ASSERT_EQ(Bits(fromStart[k]), Bits(fromTop[k])) << "value " << k;
}

}  // namespace
}  // namespace cycleperiod::test
