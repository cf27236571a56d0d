#include "analysis/phase_over_bars.h"

#include <cstdint>

#include "analysis/avx2_support.h"
#include "analysis/phase_period.h"

namespace cycleperiod {

void PhaseOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                           const double* quadrature, double* phase) {
  const struct {
    const double* InPhase;
    const double* Quadrature;
  } components{inPhase, quadrature};
  for (int32_t l = begin; l < end; ++l) phase[l] = PhaseAt(l, components);
}

void PhaseChangeOverBarsPortable(int32_t begin, int32_t end, const double* phase,
                                 double* deltaPhase) {
  for (int32_t l = begin; l < end; ++l) deltaPhase[l] = PhaseChange(phase[l - 1], phase[l]);
}

PhaseKernels FastestPhaseKernels() {
#if CYCLEPERIOD_AVX2_KERNELS
  if (RunsAvx2Kernels()) return {PhaseOverBarsAvx2, PhaseChangeOverBarsAvx2};
#endif
  return {PhaseOverBarsPortable, PhaseChangeOverBarsPortable};
}

}  // namespace cycleperiod
