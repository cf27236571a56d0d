/* A host as charting platforms are: it loads the library by path, looks
 * CyclePeriod up by name, and checks the answer of one call. Written in C99
 * against the public header only. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cycleperiod.h"

typedef void (*CyclePeriodFn)(const float*, const float*, int32_t, int32_t, float*);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  CyclePeriodFn cyclePeriod;
  /* The POSIX way to turn an object pointer into a function pointer. */
  void* symbol = dlsym(library, "CyclePeriod");
  memcpy(&cyclePeriod, &symbol, sizeof cyclePeriod);
  if (symbol == NULL) {
    fprintf(stderr, "no CyclePeriod in %s\n", argv[1]);
    return 1;
  }

  /* high = 10 + l, low = 8 + l: the quadrature component of bar 7 is
   * -(7 * 0.338), and bars 0 to 6 carry the no-value mark. */
  float high[8], low[8], result[9];
  int failures = 0;
  for (int l = 0; l < 8; ++l) {
    high[l] = (float)(10 + l);
    low[l] = (float)(8 + l);
  }
  result[8] = 42.0f;
  cyclePeriod(high, low, Quadrature, 8, result);
  for (int l = 0; l < CYCLEPERIOD_WARM_UP_BARS; ++l) {
    uint32_t bits;
    memcpy(&bits, &result[l], sizeof bits);
    if (bits != CYCLEPERIOD_NO_VALUE_BITS || result[l] != CYCLEPERIOD_NO_VALUE) {
      fprintf(stderr, "bar %d: expected the no-value mark, got %08x\n", l, (unsigned)bits);
      ++failures;
    }
  }
  if (result[7] != -2.366f) {
    fprintf(stderr, "bar 7: expected -2.366, got %.9g\n", (double)result[7]);
    ++failures;
  }
  if (result[8] != 42.0f) {
    fprintf(stderr, "written past count\n");
    ++failures;
  }
  dlclose(library);
  if (failures == 0) printf("CyclePeriod loaded from %s and answered as expected\n", argv[1]);
  return failures == 0 ? 0 : 1;
}
