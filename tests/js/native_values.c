/* The native libraries' side of the JavaScript package's tests: values and
 * stream images written as raw bytes, for the tests to compare with what
 * the WebAssembly module gives.
 *
 *   native_values batch SERIES VALUES          every selector over the bars, and
 *                                              the trusted series
 *   native_values stream SERIES IMAGE          a stream given the bars, saved
 *   native_values continue IMAGE SERIES VALUES NEW_IMAGE
 *                                              an image loaded, given the bars
 *                                              (their values written), saved
 *
 * SERIES is the bars' highs then their lows, little-endian float32 (the
 * file's size is 8 bytes a bar). VALUES from batch is the ten series one
 * after the other (selector 1 first), then the trusted series (with the
 * default threshold), from continue the bars' ten values
 * bar by bar, float32. Exits 1 with a message on any failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cycleperiod.h"
#include "cycleperiod_stream.h"

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "native_values: %s: %s\n", what, detail);
  exit(1);
}

static unsigned char* read_file(const char* path, long* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL || fseek(file, 0, SEEK_END) != 0) fail("cannot open", path);
  *size = ftell(file);
  rewind(file);
  unsigned char* bytes = malloc((size_t)*size + 1);
  if (bytes == NULL || fread(bytes, 1, (size_t)*size, file) != (size_t)*size)
    fail("cannot read", path);
  fclose(file);
  return bytes;
}

static void write_file(const char* path, const void* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (file == NULL || fwrite(bytes, 1, size, file) != size || fclose(file) != 0)
    fail("cannot write", path);
}

/* The bars of SERIES: highs at *high, lows at *high + count. */
static int32_t read_series(const char* path, float** high) {
  long size = 0;
  *high = (float*)read_file(path, &size);
  if (size % 8 != 0) fail("not whole bars", path);
  return (int32_t)(size / 8);
}

static void save(const CyclePeriodStream* stream, const char* path) {
  const int32_t size = CyclePeriodStreamSave(stream, NULL, 0);
  unsigned char* image = malloc((size_t)size);
  if (image == NULL || CyclePeriodStreamSave(stream, image, size) != size)
    fail("cannot save", path);
  write_file(path, image, (size_t)size);
  free(image);
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "batch") == 0) {
    float* high = NULL;
    const int32_t count = read_series(argv[2], &high);
    float* values = malloc(sizeof(float) * (CYCLEPERIOD_STREAM_VALUES + 1) * (size_t)count + 1);
    if (values == NULL) fail("no memory", argv[2]);
    for (int32_t selector = 1; selector <= CYCLEPERIOD_STREAM_VALUES; ++selector) {
      CyclePeriod(high, high + count, selector, count,
                  values + (size_t)(selector - 1) * (size_t)count);
    }
    if (CyclePeriodTrusted(high, high + count, count, CYCLEPERIOD_TRUST_BELOW_DB,
                           values + (size_t)CYCLEPERIOD_STREAM_VALUES * (size_t)count) != 0) {
      fail("cannot measure the trusted series", argv[2]);
    }
    write_file(argv[3], values, sizeof(float) * (CYCLEPERIOD_STREAM_VALUES + 1) * (size_t)count);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "stream") == 0) {
    float* high = NULL;
    const int32_t count = read_series(argv[2], &high);
    CyclePeriodStream* stream = CyclePeriodStreamCreate();
    if (stream == NULL || CyclePeriodStreamPushBars(stream, high, high + count, count, NULL) != 0) {
      fail("cannot push", argv[2]);
    }
    save(stream, argv[3]);
    CyclePeriodStreamFree(stream);
    return 0;
  }
  if (argc == 6 && strcmp(argv[1], "continue") == 0) {
    long size = 0;
    unsigned char* image = read_file(argv[2], &size);
    int32_t error = 0;
    CyclePeriodStream* stream = CyclePeriodStreamLoad(image, (int32_t)size, &error);
    if (stream == NULL) fail(argv[2], CyclePeriodStreamErrorText(error));
    float* high = NULL;
    const int32_t count = read_series(argv[3], &high);
    float* values = malloc(sizeof(float) * CYCLEPERIOD_STREAM_VALUES * (size_t)count + 1);
    if (values == NULL ||
        CyclePeriodStreamPushBars(stream, high, high + count, count, values) != 0) {
      fail("cannot push", argv[3]);
    }
    write_file(argv[4], values, sizeof(float) * CYCLEPERIOD_STREAM_VALUES * (size_t)count);
    save(stream, argv[5]);
    CyclePeriodStreamFree(stream);
    return 0;
  }
  fprintf(stderr,
          "usage: native_values batch SERIES VALUES | stream SERIES IMAGE |"
          " continue IMAGE SERIES VALUES NEW_IMAGE\n");
  return 2;
}
