// The work series of one call and the memory they come from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/period_search.h"

namespace cycleperiod {

// The eleven series of one call, each of `count` doubles indexed by bar: the
// bar state of the batch call. Bars from 7 on are written by the bar steps
// before anything reads them, so the memory is not cleared beyond the
// warm-up. Beside them, the running sums of the phase changes, which speed
// up the period search.
struct WorkSet {
#define CYCLEPERIOD_WORK_SERIES(name, reach, request, start, stage) double* name = nullptr;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_WORK_SERIES)
#undef CYCLEPERIOD_WORK_SERIES
  PeriodSearch PeriodSums;
};

// Where work memory comes from. `obtain` returns null when a request cannot
// be met; it never throws. Tests substitute their own to inject failures.
struct WorkMemory {
  void* (*obtain)(std::size_t bytes);
  void (*release)(void* block);
};

// The process allocator: std::malloc and std::free.
WorkMemory SystemMemory() noexcept;

// Obtains the eleven series in their request order (bar_series.h), all or none: on failure the
// ones already obtained are released and `set` is left empty.
bool ObtainWorkSet(WorkSet& set, int32_t count, const WorkMemory& memory) noexcept;

// Releases the eleven series in the order they were obtained.
void ReleaseWorkSet(WorkSet& set, const WorkMemory& memory) noexcept;

// The bytes of one caller buffer that holds the eleven series of a call
// over `count` bars; 0 when the call needs no work memory (fewer bars than
// the warm-up).
int64_t WorkSetBytes(int32_t count) noexcept;

// Places the eleven series in `buffer`, which holds WorkSetBytes(count)
// bytes and is aligned for a double; nothing is requested.
void PlaceWorkSet(WorkSet& set, int32_t count, void* buffer) noexcept;

// The whole call of CyclePeriod, in the caller's floating-point
// environment: its work set placed in `buffer` (WorkSetBytes(count) bytes,
// aligned for a double) when that is not null, and `memory` then never
// asked; otherwise obtained from `memory`.
void RunCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                    float* result, const WorkMemory& memory, void* buffer = nullptr) noexcept;

}  // namespace cycleperiod
