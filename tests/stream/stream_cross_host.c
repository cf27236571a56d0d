/* A host that loads the stream library by path (LoadLibrary on Windows,
 * dlopen elsewhere) and prints, for each bar of the bundled sample, the bit
 * patterns of the ten values a push gives. The same program on Linux and on
 * Windows must print the same lines and save the same image.
 *
 * Usage: stream_cross_host LIBRARY SAMPLE.csv save IMAGE
 *          pushes the first half of the sample (every fifth bar revised
 *          twice), writes the stream's image to IMAGE, pushes the rest;
 *        stream_cross_host LIBRARY SAMPLE.csv load IMAGE
 *          makes a stream from IMAGE and pushes the second half. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../windows/sample_prices.h"
#include "cycleperiod_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef CyclePeriodStream*(CYCLEPERIOD_STREAM_CALL* CreateFn)(void);
typedef void(CYCLEPERIOD_STREAM_CALL* FreeFn)(CyclePeriodStream*);
typedef int32_t(CYCLEPERIOD_STREAM_CALL* BarFn)(CyclePeriodStream*, float, float, float*);
typedef int32_t(CYCLEPERIOD_STREAM_CALL* SaveFn)(const CyclePeriodStream*, void*, int32_t);
typedef CyclePeriodStream*(CYCLEPERIOD_STREAM_CALL* LoadFn)(const void*, int32_t, int32_t*);

static void* Find(const char* path, const char* name) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(path);
  FARPROC symbol = library == NULL ? NULL : GetProcAddress(library, name);
#else
  void* library = dlopen(path, RTLD_NOW);
  void* symbol = library == NULL ? NULL : dlsym(library, name);
#endif
  void* function;
  if (symbol == NULL) {
    fprintf(stderr, "cannot find %s in %s\n", name, path);
    exit(1);
  }
  memcpy(&function, &symbol, sizeof function);
  return function;
}

enum { MaxBars = 4000, ImageRoom = 4096 };
static float high[MaxBars], low[MaxBars];
static unsigned char image[ImageRoom];

static void Print(int bar, const float* values) {
  int k;
  printf("%d", bar);
  for (k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) {
    uint32_t bits;
    memcpy(&bits, &values[k], sizeof bits);
    printf(" %08lx", (unsigned long)bits);
  }
  printf("\n");
}

int main(int argc, char** argv) {
  CreateFn create;
  FreeFn release;
  BarFn push, revise;
  SaveFn save;
  LoadFn load;
  CyclePeriodStream* stream;
  float values[CYCLEPERIOD_STREAM_VALUES];
  int bars, split, l;
  FILE* file;
  if (argc != 5 || (strcmp(argv[3], "save") != 0 && strcmp(argv[3], "load") != 0)) {
    fprintf(stderr, "usage: %s LIBRARY SAMPLE.csv save|load IMAGE\n", argv[0]);
    return 2;
  }
  *(void**)&create = Find(argv[1], "CyclePeriodStreamCreate");
  *(void**)&release = Find(argv[1], "CyclePeriodStreamFree");
  *(void**)&push = Find(argv[1], "CyclePeriodStreamPush");
  *(void**)&revise = Find(argv[1], "CyclePeriodStreamRevise");
  *(void**)&save = Find(argv[1], "CyclePeriodStreamSave");
  *(void**)&load = Find(argv[1], "CyclePeriodStreamLoad");
  bars = ReadSamplePrices(argv[2], high, low, MaxBars);
  if (bars < 0) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  split = bars / 2;

  if (strcmp(argv[3], "save") == 0) {
    int32_t size;
    stream = create();
    for (l = 0; l < split; ++l) {
      push(stream, high[l], low[l], values);
      if (l % 5 == 4) {
        revise(stream, high[l] + 3.0f, low[l], values);
        revise(stream, high[l], low[l] - 1.0f, values);
      }
      Print(l, values);
    }
    size = save(stream, image, ImageRoom);
    file = fopen(argv[4], "wb");
    if (size <= 0 || file == NULL || fwrite(image, 1, (size_t)size, file) != (size_t)size) {
      fprintf(stderr, "cannot write the image to %s\n", argv[4]);
      return 1;
    }
    fclose(file);
  } else {
    int32_t error = 0;
    size_t size;
    file = fopen(argv[4], "rb");
    if (file == NULL) {
      fprintf(stderr, "cannot read %s\n", argv[4]);
      return 1;
    }
    size = fread(image, 1, ImageRoom, file);
    fclose(file);
    stream = load(image, (int32_t)size, &error);
    if (stream == NULL) {
      fprintf(stderr, "the image in %s is refused: error %d\n", argv[4], (int)error);
      return 1;
    }
  }
  for (l = split; l < bars; ++l) {
    push(stream, high[l], low[l], values);
    Print(l, values);
  }
  release(stream);
  return 0;
}
