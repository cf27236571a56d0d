/* A program built against the installed library, as a user's would be. */
#include <cycleperiod.h>
#include <stdio.h>

int main(void) {
  float high[8], low[8], result[8];
  for (int l = 0; l < 8; ++l) {
    high[l] = (float)(10 + l);
    low[l] = (float)(8 + l);
  }
  CyclePeriod(high, low, Quadrature, 8, result);
  /* The cast: 32-bit x87 hosts evaluate a float constant in a wider type. */
  if (result[0] != CYCLEPERIOD_NO_VALUE || result[7] != (float)-2.366f) {
    fprintf(stderr, "unexpected result %g\n", (double)result[7]);
    return 1;
  }
  printf("consumer: quadrature of bar 7 is %g\n", (double)result[7]);
  return 0;
}
