/* A host that loads the stream library by path and calls
 * CyclePeriodWithWork again and again with one buffer, as a platform calls
 * it on every new bar: the calls request no memory (this program's malloc
 * and its kin count every request the library makes) and, once each
 * selector has run, fault no page in. Linux with glibc, whose allocator it wraps. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include "cycleperiod_stream.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* block);

static volatile int counting;
static volatile long requests;

static void Count(void) {
  if (counting) ++requests;
}
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  Count();
  return __libc_realloc(block, size);
}
void free(void* block) {
  if (block != NULL) Count();
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
  void* got;
  Count();
  got = __libc_memalign(alignment, size);
  if (got == NULL) return 12; /* ENOMEM */
  *block = got;
  return 0;
}

typedef int64_t (*WorkBytesFn)(int32_t);
typedef int32_t (*WithWorkFn)(const float*, const float*, int32_t, int32_t, float*, void*, int64_t);

static long MinorFaults(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

enum { Bars = 20000, Calls = 200 };
static float high[Bars], low[Bars], result[Bars];
static double work[Bars * 12];

int main(int argc, char** argv) {
  void* library;
  void* symbols[2];
  WorkBytesFn workBytes;
  WithWorkFn withWork;
  int64_t bytes;
  long faults;
  int call, failures = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  symbols[0] = dlsym(library, "CyclePeriodWorkBytes");
  symbols[1] = dlsym(library, "CyclePeriodWithWork");
  if (symbols[0] == NULL || symbols[1] == NULL) {
    fprintf(stderr, "no CyclePeriodWorkBytes or CyclePeriodWithWork in %s\n", argv[1]);
    return 1;
  }
  memcpy(&workBytes, &symbols[0], sizeof workBytes);
  memcpy(&withWork, &symbols[1], sizeof withWork);
  for (call = 0; call < Bars; ++call) {
    high[call] = 100.0f + (float)((call * 7) % 13) + 0.001f * (float)call;
    low[call] = high[call] - 2.5f;
  }
  bytes = workBytes(Bars);
  if (bytes <= 0 || bytes > (int64_t)sizeof work) {
    fprintf(stderr, "%lld bytes of work for %d bars\n", (long long)bytes, Bars);
    return 1;
  }

  /* The first call of each selector touches the pages of the series it
   * uses; the rest find them. */
  for (call = 1; call <= 10; ++call)
    failures += withWork(high, low, call, Bars, result, work, bytes) != CYCLEPERIOD_STREAM_OK;
  counting = 1;
  faults = MinorFaults();
  for (call = 0; call < Calls; ++call) {
    const int32_t selector = 1 + call % 10;
    failures += withWork(high, low, selector, Bars - call, result, work, bytes) != 0;
  }
  faults = MinorFaults() - faults;
  counting = 0;
  if (failures != 0) fprintf(stderr, "%d calls did not return 0\n", failures);
  if (requests != 0) {
    fprintf(stderr, "%ld memory requests in %d calls\n", requests, Calls);
    ++failures;
  }
  /* None is expected; a few leave room for the kernel's own moves. */
  if (faults > Calls / 20) {
    fprintf(stderr, "%ld page faults in %d calls\n", faults, Calls);
    ++failures;
  }
  dlclose(library);
  if (failures == 0) printf("%d calls: no memory request, %ld page faults\n", Calls, faults);
  return failures == 0 ? 0 : 1;
}
