/*
 * Gives the portable block kernels, which work one bar at a time through the one-bar functions of
 * phase_period.h and outputs.h, and picks the kernel set for this processor. The AVX2 forms hand
 * their last one to three bars to these, so both must give the same bits.
 */
#include "analysis/phase_over_bars.h"

#include <cmath>
#include <cstdint>

#include "analysis/arctangent.h"
#include "analysis/avx2_support.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"

namespace cycleperiod {

void PhaseOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                           const double* quadrature, double* phase) {
  // A local struct with the member names PhaseAt reads lets the raw arrays pass for a bar series.
  // Bar l reads bar l-1, so begin must be at least 1.
  const struct {
    const double* InPhase;
    const double* Quadrature;
  } components{inPhase, quadrature};
  for (int32_t l = begin; l < end; ++l) phase[l] = PhaseAt(l, components);
}

void PhaseAndRatioOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                                   const double* quadrature, double* phase, double* ratio,
                                   double* angle) {
  struct {
    const double* InPhase;
    const double* Quadrature;
    double* Phase;
  } bars{inPhase, quadrature, phase};
  for (int32_t l = begin; l < end; ++l) {
    ratio[l] = PhaseRatioAt(l, bars);
    angle[l] = ArctangentOfNonNegative(std::fabs(ratio[l]));
    // The angle already taken for selector 10 is reused here, so each bar needs only one
    // arctangent.
    UpdatePhaseFromAngle(l, angle[l], bars);
  }
}

void PhaseChangeOverBarsPortable(int32_t begin, int32_t end, const double* phase,
                                 double* deltaPhase) {
  // Each bar reads phase[l - 1], so bar begin - 1 must already be written.
  for (int32_t l = begin; l < end; ++l) deltaPhase[l] = PhaseChange(phase[l - 1], phase[l]);
}

PhaseKernels FastestPhaseKernels() {
#if CYCLEPERIOD_AVX2_KERNELS
  // The AVX2 set is used only when it is built in and the running processor supports it.
  if (RunsAvx2Kernels())
    return {PhaseOverBarsAvx2, PhaseChangeOverBarsAvx2, PhaseAndRatioOverBarsAvx2};
#endif
  return {PhaseOverBarsPortable, PhaseChangeOverBarsPortable, PhaseAndRatioOverBarsPortable};
}

}  // namespace cycleperiod
