// The phase stage over a block of bars. A bar's phase reads only the
// components, which the block has finished, so it sits on no chain from bar
// to bar: its arctangent can be taken for four bars at once.
#pragma once

#include <cstdint>

namespace cycleperiod {

// Writes phase[l] for bars begin to end - 1 from inPhase and quadrature
// (bar l at index l of each), as UpdatePhase does; 1 <= begin.
void PhaseOverBarsPortable(int32_t begin, int32_t end, const double* inPhase,
                           const double* quadrature, double* phase);

// The same, four bars at once in AVX2 lanes, each lane with the same IEEE
// operations as the one-bar form; only on x86 builds, and only to be called
// where the processor and the system support AVX2.
void PhaseOverBarsAvx2(int32_t begin, int32_t end, const double* inPhase, const double* quadrature,
                       double* phase);

// The fastest of the two on this processor.
using PhaseBarsKernel = void (*)(int32_t, int32_t, const double*, const double*, double*);
PhaseBarsKernel FastestPhaseOverBars();

}  // namespace cycleperiod
