// The text of each error code, for a host's message to its user.
#include <cstdint>

#include "cycleperiod_stream.h"

extern "C" {

// Maps each status code to a string literal, so the pointer returned has static storage and lives
// for the whole program; the caller neither frees nor writes it.
CYCLEPERIOD_STREAM_API const char* CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamErrorText(int32_t code) {
  switch (code) {
    case CYCLEPERIOD_STREAM_OK:
      return "no error";
    case CYCLEPERIOD_STREAM_ERROR_ARGUMENT:
      return "a bad argument: a null pointer, a negative or wrong size, arrays that overlap, or "
             "misaligned work memory";
    case CYCLEPERIOD_STREAM_ERROR_NO_BAR:
      return "no bar to revise: push one first";
    // Two checks return this code: a save whose capacity is below the image size, and a work
    // buffer smaller than CyclePeriodWorkBytes for the count.
    case CYCLEPERIOD_STREAM_ERROR_CAPACITY:
      return "the image does not fit in the capacity given (capacity 0 asks for its size), or "
             "the work memory is smaller than CyclePeriodWorkBytes";
    case CYCLEPERIOD_STREAM_ERROR_FULL:
      return "the stream would pass the most bars it counts (2^63 - 1)";
    case CYCLEPERIOD_STREAM_ERROR_MEMORY:
      return "no memory for a stream";
    // DecodeImage compares only the first min(size, 4) bytes with the mark, so a short prefix of
    // the mark is reported as truncated, not as this.
    case CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE:
      return "not a stream image (it does not begin with \"CPST\")";
    case CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION:
      return "a stream image of a format version this library does not read";
    case CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED:
      return "the stream image is truncated";
    case CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING:
      return "bytes after the stream image";
    case CYCLEPERIOD_STREAM_ERROR_IMAGE_CORRUPT:
      return "the stream image is corrupt (its checksum does not match its bytes)";
    case CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID:
      return "the stream image holds a state no stream can be in";
    // Covers every code without a case here, including positive results such as the byte count a
    // save returns.
    default:
      return "unknown error";
  }
}

}  // extern "C"
