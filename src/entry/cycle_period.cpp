// The exported entry point. The bar loop runs in another source unit, so
// that none of its arithmetic can move across the switch of the
// floating-point environment.
#include "cycleperiod.h"
#include "entry/work_set.h"
#include "platform/float_environment.h"

extern "C" CYCLEPERIOD_API void CYCLEPERIOD_CALL CyclePeriod(const float* high, const float* low,
                                                             int32_t selector, int32_t count,
                                                             float* result) {
  const cycleperiod::IeeeDefaults ieee;
  cycleperiod::RunCyclePeriod(high, low, selector, count, result, cycleperiod::SystemMemory());
}
