/* The bundled sample's high and low columns (the third and fourth), read
 * the same way by every cross-platform host. */
#ifndef CYCLEPERIOD_SAMPLE_PRICES_H
#define CYCLEPERIOD_SAMPLE_PRICES_H

#include <stdio.h>

/* Reads at most `room` bars of `path` into high and low; the number read,
 * or -1 when the file cannot be read. */
static int ReadSamplePrices(const char* path, float* high, float* low, int room) {
  FILE* in = fopen(path, "r");
  char line[256];
  int bars = 0;
  if (in == NULL) return -1;
  if (fgets(line, sizeof line, in) == NULL) {
    fclose(in);
    return -1;
  }
  while (bars < room && fgets(line, sizeof line, in) != NULL) {
    if (sscanf(line, "%*[^,],%*[^,],%f,%f", &high[bars], &low[bars]) != 2) break;
    ++bars;
  }
  fclose(in);
  return bars;
}

#endif
