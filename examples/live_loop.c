/* A live measurement in C that survives a restart: each bar is pushed to a
 * stream and its smooth period printed; after every bar the stream's image
 * is saved (written beside, then renamed, so that a stop never leaves half
 * an image). Started again, the program loads the image and carries on
 * from the bar after the last one it measured, with the values of a run
 * never stopped.
 *
 *   live_loop PRICES.csv STATE.image [BARS]
 *
 * PRICES.csv has the columns date,open,high,low,...; BARS, if given, stops
 * after that many new bars (as a stopped feed would). */
#include <cycleperiod.h>
#include <cycleperiod_stream.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The image, or NULL (and *size 0) when there is none yet. */
static unsigned char* ReadImage(const char* path, int32_t* size) {
  FILE* file = fopen(path, "rb");
  *size = 0;
  if (file == NULL) return NULL;
  unsigned char* image = malloc(1 << 16);
  if (image != NULL) *size = (int32_t)fread(image, 1, 1 << 16, file);
  fclose(file);
  return image;
}

static int SaveImage(const CyclePeriodStream* stream, const char* path) {
  unsigned char image[1 << 16];
  const int32_t size = CyclePeriodStreamSave(stream, image, (int32_t)sizeof image);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.new", path);
  FILE* file = fopen(temporary, "wb");
  if (size < 0 || file == NULL) return -1;
  const int written = fwrite(image, 1, (size_t)size, file) == (size_t)size;
  if (fclose(file) != 0 || !written) return -1;
  return rename(temporary, path);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: live_loop PRICES.csv STATE.image [BARS]\n");
    return 2;
  }
  long stop_after = argc > 3 ? atol(argv[3]) : -1;

  /* Carry on from the saved state, or start afresh. */
  int32_t size = 0, error = CYCLEPERIOD_STREAM_OK;
  unsigned char* image = ReadImage(argv[2], &size);
  CyclePeriodStream* stream = image != NULL && size > 0 ? CyclePeriodStreamLoad(image, size, &error)
                                                        : CyclePeriodStreamCreate();
  free(image);
  if (stream == NULL) {
    fprintf(stderr, "live_loop: cannot use %s: %s; remove it to start afresh\n", argv[2],
            CyclePeriodStreamErrorText(error));
    return 1;
  }
  /* The bars measured before the restart, which the stream has taken. */
  const int64_t measured = CyclePeriodStreamBars(stream);

  FILE* prices = fopen(argv[1], "r");
  if (prices == NULL) {
    perror(argv[1]);
    return 1;
  }
  char line[512], date[64];
  int64_t bar = 0;
  fgets(line, sizeof line, prices); /* the header */
  while (stop_after != 0 && fgets(line, sizeof line, prices) != NULL) {
    double open, high, low;
    if (sscanf(line, "%63[^,],%lf,%lf,%lf", date, &open, &high, &low) != 4) continue;
    if (bar++ < measured) continue; /* measured before the restart */
    float values[CYCLEPERIOD_STREAM_VALUES];
    const int32_t code = CyclePeriodStreamPush(stream, (float)high, (float)low, values);
    if (code != CYCLEPERIOD_STREAM_OK || SaveImage(stream, argv[2]) != 0) {
      fprintf(stderr, "live_loop: bar %s: %s\n", date,
              code != CYCLEPERIOD_STREAM_OK ? CyclePeriodStreamErrorText(code)
                                            : "cannot save the image");
      return 1;
    }
    if (values[0] == CYCLEPERIOD_NO_VALUE)
      printf("%s warm-up\n", date);
    else
      printf("%s %.6f\n", date, (double)values[0]);
    if (stop_after > 0) --stop_after;
  }
  fclose(prices);
  CyclePeriodStreamFree(stream);
  return 0;
}
