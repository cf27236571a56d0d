// The phase stage, and the phase change that starts the period stage, over
// a block of bars. A bar's phase reads only the components, which the block
// has finished, and its change only the phases: neither sits on a chain from
// bar to bar, so both can be taken for four bars at once.
#pragma once

#include <cstdint>

namespace cycleperiod {

// Writes phase[l] for bars begin to end - 1 from inPhase and quadrature
// (bar l at index l of each), as PhaseAt gives it; 1 <= begin.
void PhaseOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                           const double* quadrature, double* phase);

// The same, four bars at once in AVX2 lanes, each lane with the same IEEE
// operations as the one-bar form; only on x86 builds, and only to be called
// where the processor and the system support AVX2.
void PhaseOverBarsAvx2(int32_t begin, int32_t end, const double* inPhase, const double* quadrature,
                       double* phase);

// The same, for a caller that also gives the phase ratios (a stream's
// block): writes besides ratio[l], bar l's phase ratio as PhaseRatioAt
// forms it, and angle[l], the arctangent of its absolute value (selector
// 10's value, the phase's base angle). 1 <= begin.
void PhaseAndRatioOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                                   const double* quadrature, double* phase, double* ratio,
                                   double* angle);
void PhaseAndRatioOverBarsAvx2(int32_t begin, int32_t end, const double* inPhase,
                               const double* quadrature, double* phase, double* ratio,
                               double* angle);

// Writes deltaPhase[l] = PhaseChange(phase[l - 1], phase[l]) for bars begin
// to end - 1; 1 <= begin.
void PhaseChangeOverBarsPortable(int32_t begin, int32_t end, const double* phase,
                                 double* deltaPhase);
void PhaseChangeOverBarsAvx2(int32_t begin, int32_t end, const double* phase, double* deltaPhase);

// The fastest of each on this processor.
struct PhaseKernels {
  void (*phase)(int32_t begin, int32_t end, const double* inPhase, const double* quadrature,
                double* phase);
  void (*change)(int32_t begin, int32_t end, const double* phase, double* deltaPhase);
  void (*phaseAndRatio)(int32_t begin, int32_t end, const double* inPhase, const double* quadrature,
                        double* phase, double* ratio, double* angle);
};
PhaseKernels FastestPhaseKernels();

}  // namespace cycleperiod
