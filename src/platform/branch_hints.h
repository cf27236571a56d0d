// Tells the compiler which way a branch usually goes, so that it lays the
// usual path out straight; the other compilers leave it to their own
// choice.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define CYCLEPERIOD_USUALLY(condition) __builtin_expect(static_cast<bool>(condition), 1)
#define CYCLEPERIOD_RARELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#else
#define CYCLEPERIOD_USUALLY(condition) (condition)
#define CYCLEPERIOD_RARELY(condition) (condition)
#endif
