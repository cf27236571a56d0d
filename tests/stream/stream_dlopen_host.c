/* A host that loads the stream library by path, looks its functions up by
 * name, and checks a push, a revision, the bar count, an image round trip
 * and an error's text; and that the library does not carry CyclePeriod. Written in C99 against the
 * public header only. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cycleperiod_stream.h"

typedef CyclePeriodStream* (*CreateFn)(void);
typedef void (*FreeFn)(CyclePeriodStream*);
typedef int32_t (*BarFn)(CyclePeriodStream*, float, float, float*);
typedef int32_t (*SaveFn)(const CyclePeriodStream*, void*, int32_t);
typedef CyclePeriodStream* (*LoadFn)(const void*, int32_t, int32_t*);
typedef int64_t (*BarsFn)(const CyclePeriodStream*);
typedef const char* (*ErrorTextFn)(int32_t);

static void* library;
static int failures;

/* The POSIX way to turn an object pointer into a function pointer. */
static void Find(const char* name, void* function, size_t size) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "no %s in the library\n", name);
    ++failures;
  }
  memcpy(function, &symbol, size);
}

static void Expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  CreateFn create;
  FreeFn release;
  BarFn push, revise;
  SaveFn save;
  LoadFn load;
  BarsFn bars;
  ErrorTextFn errorText;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  Find("CyclePeriodStreamCreate", &create, sizeof create);
  Find("CyclePeriodStreamFree", &release, sizeof release);
  Find("CyclePeriodStreamPush", &push, sizeof push);
  Find("CyclePeriodStreamRevise", &revise, sizeof revise);
  Find("CyclePeriodStreamSave", &save, sizeof save);
  Find("CyclePeriodStreamLoad", &load, sizeof load);
  Find("CyclePeriodStreamBars", &bars, sizeof bars);
  Find("CyclePeriodStreamErrorText", &errorText, sizeof errorText);
  Expect(dlsym(library, "CyclePeriod") == NULL, "the stream library does not export CyclePeriod");
  if (failures > 0) return 1;

  {
    /* high = 10 + l, low = 8 + l: bars 0 to 6 carry the mark, and bar 7's
     * quadrature component is -(7 * 0.338); revised to a flat bar, it is
     * -(6.5 * 0.338) rounded. */
    float values[CYCLEPERIOD_STREAM_VALUES], again[CYCLEPERIOD_STREAM_VALUES];
    unsigned char image[2048];
    int32_t error = 1, size;
    CyclePeriodStream* stream = create();
    CyclePeriodStream* copy;
    int l;
    Expect(stream != NULL, "a stream");
    for (l = 0; l < 8; ++l) {
      Expect(push(stream, (float)(10 + l), (float)(8 + l), values) == CYCLEPERIOD_STREAM_OK,
             "push");
      if (l < CYCLEPERIOD_WARM_UP_BARS)
        Expect(values[2] == CYCLEPERIOD_NO_VALUE, "the warm-up mark");
    }
    Expect(values[Quadrature - 1] == -2.366f, "bar 7's quadrature component");
    Expect(revise(stream, 16.0f, 15.0f, values) == CYCLEPERIOD_STREAM_OK, "revise");
    Expect(values[Quadrature - 1] == (float)(-(6.5 * 0.338)),
           "bar 7's revised quadrature component");
    Expect(bars(stream) == 8, "eight bars pushed, the revision adds none");
    Expect(bars(NULL) == CYCLEPERIOD_STREAM_ERROR_ARGUMENT, "no bar count without a stream");

    size = save(stream, NULL, 0);
    Expect(size > 0 && size <= (int32_t)sizeof image, "the image's size");
    Expect(save(stream, image, (int32_t)sizeof image) == size, "save");
    copy = load(image, size, &error);
    Expect(copy != NULL && error == CYCLEPERIOD_STREAM_OK, "load");
    if (copy != NULL) {
      push(stream, 20.0f, 17.0f, values);
      push(copy, 20.0f, 17.0f, again);
      Expect(memcmp(values, again, sizeof values) == 0, "the loaded stream continues alike");
      Expect(bars(copy) == 9, "the loaded stream counts on from the image's bars");
    }
    image[100] ^= 1;
    Expect(load(image, size, &error) == NULL && error == CYCLEPERIOD_STREAM_ERROR_IMAGE_CORRUPT,
           "a corrupt image refused");
    Expect(strcmp(errorText(error),
                  "the stream image is corrupt (its checksum does not match its bytes)") == 0,
           "the corrupt image's text");
    release(copy);
    release(stream);
    release(NULL);
  }
  dlclose(library);
  if (failures == 0)
    printf("the stream library loaded from %s and answered as expected\n", argv[1]);
  return failures == 0 ? 0 : 1;
}
