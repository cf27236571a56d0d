/* The JavaScript layer's own helper in the module, beside the libraries:
 * the check for missing prices over a call's arrays, which is a loop that
 * JavaScript runs several times slower. */
#include <stdint.h>
#include <string.h>

#define GLUE_API __attribute__((visibility("default")))

/* Whether a float's bits are those of a NaN or an infinity (every exponent
 * bit set). */
static int NotFinite(const float* value) {
  uint32_t bits;
  memcpy(&bits, value, sizeof bits);
  return (bits & 0x7F800000U) == 0x7F800000U;
}

/* The first bar whose high or low is NaN or infinite, or -1 when none is. */
GLUE_API int32_t CyclePeriodJsFirstUnusable(const float* high, const float* low, int32_t count) {
  enum { Block = 256 };
  for (int32_t begin = 0; begin < count; begin += Block) {
    const int32_t end = count - begin < Block ? count : begin + Block;
    int any = 0; /* the block's bars without a branch each, then the one found */
    for (int32_t k = begin; k < end; ++k) any |= NotFinite(high + k) | NotFinite(low + k);
    if (any) {
      for (int32_t k = begin; k < end; ++k) {
        if (NotFinite(high + k) || NotFinite(low + k)) return k;
      }
    }
  }
  return -1;
}
