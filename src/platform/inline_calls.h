// Marks a function into which every call it makes is inlined, on the
// compilers that can be told so (the others leave it to their own choice).
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define CYCLEPERIOD_INLINE_CALLS [[gnu::flatten]]
#else
#define CYCLEPERIOD_INLINE_CALLS
#endif
