// Marks a function into which every call it makes is inlined, on the
// compilers that can be told so (the others leave it to their own choice);
// and one that is never inlined.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define CYCLEPERIOD_INLINE_CALLS [[gnu::flatten]]
#else
#define CYCLEPERIOD_INLINE_CALLS
#endif

// Marks a function that stays out of line: a rare path that would
// otherwise weigh on the usual one it is called from.
#if defined(__GNUC__) || defined(__clang__)
#define CYCLEPERIOD_OUT_OF_LINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define CYCLEPERIOD_OUT_OF_LINE __declspec(noinline)
#else
#define CYCLEPERIOD_OUT_OF_LINE
#endif
