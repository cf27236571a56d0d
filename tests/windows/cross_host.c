/* A host that loads the library by path as Windows charting platforms do
 * (LoadLibrary and GetProcAddress; dlopen and dlsym elsewhere), runs every
 * selector on the bundled sample and on edge-case series, and prints each
 * value's bit pattern. The same program on Linux and on Windows must print
 * the same lines.
 *
 * Usage: cross_host LIBRARY SAMPLE.csv */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cycleperiod.h"
#include "sample_prices.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef void(CYCLEPERIOD_CALL* CyclePeriodFn)(const float*, const float*, int32_t, int32_t, float*);

static CyclePeriodFn Load(const char* path) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(path);
  if (library == NULL) return NULL;
  FARPROC symbol = GetProcAddress(library, "CyclePeriod");
#else
  void* library = dlopen(path, RTLD_NOW);
  if (library == NULL) return NULL;
  void* symbol = dlsym(library, "CyclePeriod");
#endif
  CyclePeriodFn function;
  memcpy(&function, &symbol, sizeof function);
  return function;
}

enum { MaxBars = 4000 };
static float high[MaxBars], low[MaxBars], result[MaxBars];

/* A 20-bar triangle cycle plus noise from a fixed-seed generator: exact
 * arithmetic only, so that every platform makes the same prices. */
static int MakeSeries(const char* name) {
  uint32_t state = 12345;
  int bars = 300;
  if (strcmp(name, "zero-range-run") == 0) bars = 3400;
  for (int l = 0; l < bars; ++l) {
    state = state * 1664525u + 1013904223u;
    const int phase = l % 20;
    const double median =
        100.0 + (phase < 10 ? phase : 20 - phase) * 0.25 + (double)(state >> 20) / 4096.0;
    high[l] = (float)(median + 0.5);
    low[l] = (float)(median - 0.5);
    if (strcmp(name, "rising") == 0) high[l] = (float)(10 + l), low[l] = (float)(8 + l);
    if (strcmp(name, "flat") == 0) high[l] = 10.5f, low[l] = 9.5f;
    if (strcmp(name, "zero-range-run") == 0) high[l] = l <= 7 ? 101.0f : 100.0f, low[l] = 100.0f;
  }
  if (strcmp(name, "nan") == 0) high[150] = strtof("nan", NULL);
  if (strcmp(name, "infinity") == 0) low[100] = strtof("inf", NULL);
  if (strcmp(name, "swapped") == 0) {
    for (int l = 0; l < bars; ++l) {
      const float h = high[l];
      high[l] = low[l], low[l] = h;
    }
  }
  return bars;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY SAMPLE.csv\n", argv[0]);
    return 2;
  }
  CyclePeriodFn cyclePeriod = Load(argv[1]);
  if (cyclePeriod == NULL) {
    fprintf(stderr, "cannot load CyclePeriod from %s\n", argv[1]);
    return 1;
  }
  const char* series[] = {"sample", "cycle",    "rising",  "flat",
                          "nan",    "infinity", "swapped", "zero-range-run"};
  for (size_t s = 0; s < sizeof series / sizeof series[0]; ++s) {
    const int bars = strcmp(series[s], "sample") == 0
                         ? ReadSamplePrices(argv[2], high, low, MaxBars)
                         : MakeSeries(series[s]);
    if (bars < 0) {
      fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    for (int32_t selector = 0; selector <= 11; ++selector) {
      memset(result, 0, sizeof result);
      cyclePeriod(high, low, selector, bars, result);
      for (int l = 0; l < bars; ++l) {
        uint32_t bits;
        memcpy(&bits, &result[l], sizeof bits);
        printf("%s %d %d %lu\n", series[s], (int)selector, l, (unsigned long)bits);
      }
    }
  }
  return 0;
}
