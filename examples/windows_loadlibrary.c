/* A Windows host that loads the DLLs at run time, as a trading platform's
 * plug-in would: LoadLibrary by name (the DLLs beside the program),
 * GetProcAddress by the names the headers declare, and the functions'
 * pointer types taken from the headers.
 *
 *   windows_loadlibrary.exe */
#include <cycleperiod.h>
#include <cycleperiod_stream.h>
#include <math.h>
#include <stdio.h>
#include <windows.h>

typedef void(CYCLEPERIOD_CALL* CyclePeriodFunction)(const float*, const float*, int32_t, int32_t,
                                                    float*);
typedef CyclePeriodStream*(CYCLEPERIOD_STREAM_CALL* CreateFunction)(void);
typedef int32_t(CYCLEPERIOD_STREAM_CALL* PushFunction)(CyclePeriodStream*, float, float, float*);
typedef void(CYCLEPERIOD_STREAM_CALL* FreeFunction)(CyclePeriodStream*);

enum { Bars = 200 };

int main(void) {
  HMODULE batch = LoadLibraryA("cycleperiod.dll");
  HMODULE live = LoadLibraryA("cycleperiod_stream.dll");
  if (batch == NULL || live == NULL) {
    fprintf(stderr, "cannot load the DLLs (error %lu): put them beside the program\n",
            (unsigned long)GetLastError());
    return 1;
  }
  CyclePeriodFunction cycle_period =
      (CyclePeriodFunction)(void*)GetProcAddress(batch, "CyclePeriod");
  CreateFunction create = (CreateFunction)(void*)GetProcAddress(live, "CyclePeriodStreamCreate");
  PushFunction push = (PushFunction)(void*)GetProcAddress(live, "CyclePeriodStreamPush");
  FreeFunction release = (FreeFunction)(void*)GetProcAddress(live, "CyclePeriodStreamFree");
  if (!cycle_period || !create || !push || !release) {
    fprintf(stderr, "a function is missing from the DLLs\n");
    return 1;
  }

  /* A sine of period 20 bars: the whole series in one call, and bar by bar. */
  float high[Bars], low[Bars], period[Bars], values[CYCLEPERIOD_STREAM_VALUES];
  for (int bar = 0; bar < Bars; ++bar) {
    const float mid = 100.0f + 5.0f * (float)sin(2 * 3.14159265358979 * bar / 20);
    high[bar] = mid + 1.0f;
    low[bar] = mid - 1.0f;
  }
  cycle_period(high, low, SmoothPeriod, Bars, period);
  CyclePeriodStream* stream = create();
  for (int bar = 0; bar < Bars; ++bar) push(stream, high[bar], low[bar], values);
  release(stream);
  printf("smooth period of the last bar: %.3f (one call), %.3f (bar by bar)\n",
         (double)period[Bars - 1], (double)values[0]);
  FreeLibrary(live);
  FreeLibrary(batch);
  return period[Bars - 1] == values[0] && fabsf(period[Bars - 1] - 20.0f) < 1.0f ? 0 : 1;
}
