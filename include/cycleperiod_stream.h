/* cycleperiod_stream.h: the cycle measurement one bar at a time.
 *
 * A stream holds the measurement's state after the bars it has been given
 * (a fixed size, about 2.6 KB; nothing is allocated per bar). Each bar pushed
 * yields that bar's values of all ten series, bit for bit what CyclePeriod
 * gives for the same bar over the same history. The newest bar may be
 * revised (its high and low replaced) any number of times before the next
 * one is pushed, as a forming bar's prices change; after any sequence of
 * pushes and revisions every value equals what CyclePeriod gives over the
 * final prices. The state can be saved to a byte image and a stream made
 * from it later, on any platform, which then continues bit for bit. A
 * stream switched on for it (CyclePeriodStreamSetTrustBelow) also says
 * whether each bar's cycle is to be trusted (CyclePeriodStreamTrusted), as
 * CyclePeriodTrusted does over a series; other streams do no work for it.
 *
 * The functions are in their own library, libcycleperiod_stream.so
 * (cycleperiod_stream.dll on Windows), which exports the functions this
 * header declares and nothing else. Every function is safe to call from
 * many threads at once on different streams; one stream must not be used
 * by two threads at the same time. Each call sets the IEEE defaults (round
 * to nearest, no flushing of subnormals) for its own arithmetic and gives
 * the caller's floating-point settings back on return.
 *
 * Beside the stream, the library has the batch call with work memory that
 * the caller owns and reuses (CyclePeriodWithWork), for hosts that call it
 * again and again.
 *
 * This header compiles as C99 and as C++; under C++ (with exceptions) it
 * also declares a small RAII class, cycleperiod::Stream.
 */
#ifndef CYCLEPERIOD_STREAM_H
#define CYCLEPERIOD_STREAM_H

#include <stdint.h>

#include "cycleperiod.h"

/* CYCLEPERIOD_STREAM_API marks each exported function. Define
 * CYCLEPERIOD_STREAM_BUILDING only while building the stream library. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(CYCLEPERIOD_STREAM_BUILDING)
#define CYCLEPERIOD_STREAM_API __declspec(dllexport)
#else
#define CYCLEPERIOD_STREAM_API __declspec(dllimport)
#endif
/* cdecl on every platform, stated for 32-bit Windows compilers that may
 * default to another convention. */
#define CYCLEPERIOD_STREAM_CALL __cdecl
#else
#define CYCLEPERIOD_STREAM_API __attribute__((visibility("default")))
#define CYCLEPERIOD_STREAM_CALL
#endif

/** Number of values a push or a revision writes: values[k] is the value of
 *  selector k + 1 (a CycleOutput code) for the bar. */
#define CYCLEPERIOD_STREAM_VALUES 10

/* The error codes. CyclePeriodStreamErrorText gives each one's text: its
 * comment below, without the capital and the full stop. */

/** No error. */
#define CYCLEPERIOD_STREAM_OK 0
/** A bad argument: a null pointer, a wrong size, overlapping arrays or misaligned work. */
#define CYCLEPERIOD_STREAM_ERROR_ARGUMENT (-1)
/** No bar to revise: push one first. */
#define CYCLEPERIOD_STREAM_ERROR_NO_BAR (-2)
/** A buffer too small: the image's capacity (0 asks for its size) or the work memory. */
#define CYCLEPERIOD_STREAM_ERROR_CAPACITY (-3)
/** The stream would pass the most bars it counts (2^63 - 1). */
#define CYCLEPERIOD_STREAM_ERROR_FULL (-4)
/** No memory for a stream. */
#define CYCLEPERIOD_STREAM_ERROR_MEMORY (-5)
/** Trust is off for this stream: CyclePeriodStreamSetTrustBelow switches it on. */
#define CYCLEPERIOD_STREAM_ERROR_NO_TRUST (-6)
/** Not a stream image (it does not begin with "CPST"). */
#define CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE (-10)
/** A stream image of a format version this library does not read. */
#define CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION (-11)
/** The stream image is truncated. */
#define CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED (-12)
/** Bytes after the stream image. */
#define CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING (-13)
/** The stream image is corrupt (its checksum does not match its bytes). */
#define CYCLEPERIOD_STREAM_ERROR_IMAGE_CORRUPT (-14)
/** The stream image holds a state no stream can be in. */
#define CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID (-15)

/** The format version of the images this library writes. It is
 *  independent of the library's version and changes whenever the image's
 *  layout or meaning does. The library reads its own version and version 1
 *  (written before the trust rule: such a stream continues with the same
 *  values, without the rule, which CyclePeriodStreamSetTrustBelow switches
 *  on with an empty history); images of any other version are refused. A
 *  stream's image says whether it runs the trust rule, and a stream loaded
 *  from it does as the saved one did. */
#define CYCLEPERIOD_STREAM_IMAGE_VERSION 2

/** The trust rule's threshold unless one is set, in decibels: see
 *  CyclePeriodTrusted. */
#define CYCLEPERIOD_TRUST_BELOW_DB 12.0

#ifdef __cplusplus
extern "C" {
#endif

/** A stream's state; only pointers to it are used. */
typedef struct CyclePeriodStream CyclePeriodStream;

/** A stream with no bars yet; NULL when memory cannot be had. */
CYCLEPERIOD_STREAM_API CyclePeriodStream* CYCLEPERIOD_STREAM_CALL CyclePeriodStreamCreate(void);

/** Frees a stream; NULL is fine. */
CYCLEPERIOD_STREAM_API void CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamFree(CyclePeriodStream* stream);

/** Appends a bar and writes its ten values: values[k] is what selector k + 1
 *  gives for this bar, rounded to single precision; the first
 *  CYCLEPERIOD_WARM_UP_BARS bars get CYCLEPERIOD_NO_VALUE in all ten.
 *  Prices that are NaN or infinite are taken as CyclePeriod takes them.
 *  Returns CYCLEPERIOD_STREAM_OK, or a negative error code (ARGUMENT, FULL),
 *  in which case neither the stream nor `values` is changed. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamPush(
    CyclePeriodStream* stream, float high, float low, float values[CYCLEPERIOD_STREAM_VALUES]);

/** Appends `count` bars at once, high[k] and low[k] the prices of the k-th,
 *  as `count` calls of CyclePeriodStreamPush would, bit for bit, and
 *  faster. Unless `values` is NULL it receives the bars' values bar by
 *  bar: values[10 k + j] is what selector j + 1 gives for the k-th bar
 *  (count * CYCLEPERIOD_STREAM_VALUES floats). With `values` NULL the bars
 *  are taken and no value is written, as when a saved history is given
 *  again. A block holds new bars only: to change the newest bar, call
 *  CyclePeriodStreamRevise between blocks.
 *
 *  `values` must not overlap `high` or `low` (the two may be one array).
 *  A count of 0 takes nothing and returns CYCLEPERIOD_STREAM_OK; `high`,
 *  `low` and `values` may then be NULL.
 *
 *  All or nothing: returns CYCLEPERIOD_STREAM_OK when every bar is taken,
 *  or a negative error code before any is, in which case neither the
 *  stream nor `values` is changed: ARGUMENT for a NULL stream, a negative
 *  count, NULL prices, or `values` that overlap the prices; FULL when the
 *  stream would pass the most bars it counts. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamPushBars(
    CyclePeriodStream* stream, const float* high, const float* low, int32_t count, float* values);

/** Replaces the newest bar's prices and writes its ten values again, as
 *  CyclePeriodStreamPush does. Returns CYCLEPERIOD_STREAM_OK, or a negative
 *  error code (ARGUMENT; NO_BAR when no bar has been pushed), in which case
 *  neither the stream nor `values` is changed. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamRevise(
    CyclePeriodStream* stream, float high, float low, float values[CYCLEPERIOD_STREAM_VALUES]);

/** Writes the stream's image into image[0, size) when size <= capacity, and
 *  returns size, the image's length in bytes; with capacity 0 (image may
 *  then be NULL) it writes nothing and returns the size. Otherwise returns
 *  a negative error code (ARGUMENT; CAPACITY when the image does not fit)
 *  and writes nothing. Every image of a format version has the same size.
 *
 *  The image is the same bytes on every platform (little-endian): the
 *  four bytes "CPST", the format version (uint32), the number of bars
 *  pushed (uint64), the state, and a CRC-32 (as zlib computes it) of all
 *  bytes before it (uint32) at the end. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamSave(const CyclePeriodStream* stream, void* image, int32_t capacity);

/** A new stream from the `size` bytes of an image written by
 *  CyclePeriodStreamSave (here or on any other platform). Returns NULL when
 *  the bytes are not one whole, intact image of this library's format
 *  version, or when memory cannot be had; then, when `error` is not NULL,
 *  *error receives the reason (a negative error code: ARGUMENT, MEMORY, or
 *  one of the image's: NOT_AN_IMAGE, IMAGE_VERSION, IMAGE_TRUNCATED,
 *  IMAGE_TRAILING, IMAGE_CORRUPT, IMAGE_INVALID). On success *error
 *  receives CYCLEPERIOD_STREAM_OK. The bytes are only read. */
CYCLEPERIOD_STREAM_API CyclePeriodStream* CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamLoad(const void* image, int32_t size, int32_t* error);

/** The number of bars pushed into the stream (revisions add none), or
 *  CYCLEPERIOD_STREAM_ERROR_ARGUMENT (-1) when stream is NULL. */
CYCLEPERIOD_STREAM_API int64_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamBars(const CyclePeriodStream* stream);

/** Whether the cycle of each bar is to be trusted: trusted[k] is 1 for a
 *  trusted bar, 0 for one that is not, and CYCLEPERIOD_NO_VALUE for the
 *  first CYCLEPERIOD_WARM_UP_BARS bars, over the `count` bars high[k],
 *  low[k] measured from the first as CyclePeriod measures them. The same
 *  values as a stream's (CyclePeriodStreamPushBarsTrusted), bit for bit.
 *
 *  The rule, which scripts/trust_benchmark.py chose by measurement: a bar
 *  is trusted when its smoothed period has stayed within 15 % of its own
 *  value over the last two and a half periods (the bars up to this one)
 *  and its signal-to-noise figure is at least `threshold` decibels; once
 *  trusted, the bars after it stay trusted while the period holds so and
 *  the figure stays above `threshold` - 3. Where prices are so small that
 *  flat bars of the bar's smoothed range read within 6 dB of the threshold
 *  or above it, the threshold is raised to 6 dB above that reading. A
 *  smoothed period under 6.5 (still settling) or over 49.5 (at the bound)
 *  is never trusted.
 *
 *  Returns CYCLEPERIOD_STREAM_OK, or CYCLEPERIOD_STREAM_ERROR_ARGUMENT (and
 *  writes nothing) for a negative count, a threshold that is not finite,
 *  NULL arrays where count > 0, or `trusted` overlapping the prices. The
 *  measurement runs on the stack: no memory is allocated. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodTrusted(
    const float* high, const float* low, int32_t count, double threshold, float* trusted);

/** Switches the trust rule on for the stream, if it is not on yet, and
 *  sets its threshold, in decibels (kept in the stream's image), for the
 *  bars pushed or revised from now on. A new stream (or one loaded from the
 *  image of a stream without the rule, or of format version 1) does not run
 *  the rule: its pushes, blocks and revisions do no work for it. Switched
 *  on before the first bar, the stream's trust is CyclePeriodTrusted's with
 *  that threshold (CYCLEPERIOD_TRUST_BELOW_DB is the usual one); switched on
 *  later, the rule starts with an empty history, and the bars already
 *  pushed count as not trusted for it. The rule cannot be switched off.
 *  Returns CYCLEPERIOD_STREAM_OK, or ARGUMENT for a NULL stream or a
 *  threshold that is not finite. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamSetTrustBelow(CyclePeriodStream* stream, double threshold);

/** Writes into *trusted whether the newest bar is trusted (1 or 0,
 *  CYCLEPERIOD_NO_VALUE for a warm-up bar), after a push, a block or a
 *  revision. Returns CYCLEPERIOD_STREAM_OK, ARGUMENT for a NULL pointer,
 *  NO_TRUST when the stream does not run the trust rule (see
 *  CyclePeriodStreamSetTrustBelow), or NO_BAR when no bar has been pushed;
 *  then *trusted is not written. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamTrusted(const CyclePeriodStream* stream, float* trusted);

/** CyclePeriodStreamPushBars, also writing whether each bar is trusted into
 *  trusted[k] (count floats) unless `trusted` is NULL. `trusted` must
 *  overlap neither the prices nor `values`, and the stream must run the
 *  trust rule (NO_TRUST otherwise, and no bar is taken; see
 *  CyclePeriodStreamSetTrustBelow); otherwise the same arguments, errors
 *  and all-or-nothing as CyclePeriodStreamPushBars. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamPushBarsTrusted(CyclePeriodStream* stream, const float* high, const float* low,
                                 int32_t count, float* values, float* trusted);

/** What an error code means, in English, for a message to a user: a static
 *  string, never to be freed, without a prefix naming the library. "no
 *  error" for CYCLEPERIOD_STREAM_OK, "unknown error" for a code that is not
 *  one of this library's. */
CYCLEPERIOD_STREAM_API const char* CYCLEPERIOD_STREAM_CALL CyclePeriodStreamErrorText(int32_t code);

/** The bytes of work memory that CyclePeriodWithWork needs for `count`
 *  bars, whatever the selector: 0 when it needs none (a count below
 *  CYCLEPERIOD_WARM_UP_BARS), otherwise a little over 88 bytes a bar. */
CYCLEPERIOD_STREAM_API int64_t CYCLEPERIOD_STREAM_CALL CyclePeriodWorkBytes(int32_t count);

/** CyclePeriod (cycleperiod.h) with work memory that the caller owns: for
 *  every input it writes exactly what CyclePeriod writes, bit for bit (any
 *  selector and count; NULL arrays and counts below 1 write nothing), and
 *  returns CYCLEPERIOD_STREAM_OK. It requests no memory of its own, so a
 *  host that calls it again and again with the same buffer faults no new
 *  page in after its first calls.
 *
 *  `work` holds `workBytes` bytes, at least CyclePeriodWorkBytes(count),
 *  and is aligned to 8 bytes (alignof(double); what malloc returns is).
 *  The call uses the first CyclePeriodWorkBytes(count) bytes, which must not
 *  overlap `high`, `low` or `result` (`result` may be one of the price
 *  arrays, as in CyclePeriod). Nothing is kept in it between calls. A
 *  call that needs no work memory (a NULL array, or a count below
 *  CYCLEPERIOD_WARM_UP_BARS) takes no notice of `work` and `workBytes`.
 *
 *  Otherwise it writes nothing and returns a negative error code: CAPACITY
 *  when workBytes is smaller than CyclePeriodWorkBytes(count), ARGUMENT
 *  when `work` is NULL, misaligned or overlaps the arrays. A buffer may
 *  serve one call at a time: threads calling at once need one each. */
CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodWithWork(const float* high, const float* low, int32_t selector, int32_t count,
                    float* result, void* work, int64_t workBytes);

#ifdef __cplusplus
}
#endif

/* The C++ class reports errors as exceptions, so it is there only where
 * exceptions are (not under -fno-exceptions). */
#if defined(__cplusplus) && (defined(__cpp_exceptions) || defined(_CPPUNWIND))
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cycleperiod {

/** The values of one bar, one for each CycleOutput code in code order,
 *  named as the Python module's outputs. Warm-up bars carry
 *  CYCLEPERIOD_NO_VALUE in every field. */
struct StreamValues {
  /* The members, written by scripts/public_tables.py from enum CycleOutput. */
  float smooth_period;
  float in_phase;
  float quadrature;
  float snr;
  float inst_period;
  float delta_phase;
  float phase;
  float phase_ratio;
  float abs_phase_ratio;
  float phase_angle;
  /* End of the written members. */
};

/** A failed stream call; code() is the C interface's error code, and
 *  what() its text after "cycleperiod stream: ". */
class StreamError : public std::runtime_error {
 public:
  explicit StreamError(int32_t code)
      : std::runtime_error(std::string("cycleperiod stream: ") + Describe(code)), code_(code) {}
  int32_t code() const noexcept { return code_; }

  /** The code's text, as CyclePeriodStreamErrorText gives it. */
  static const char* Describe(int32_t code) noexcept { return CyclePeriodStreamErrorText(code); }

 private:
  int32_t code_;
};

/** Owns one CyclePeriodStream; movable, not copyable (save and load to
 *  copy one). Errors are thrown as StreamError. */
class Stream {
 public:
  Stream() : stream_(CyclePeriodStreamCreate()) {
    if (stream_ == nullptr) throw StreamError(CYCLEPERIOD_STREAM_ERROR_MEMORY);
  }
  /** A stream from an image written by save(). */
  static Stream load(const void* image, int32_t size) {
    int32_t error = CYCLEPERIOD_STREAM_OK;
    CyclePeriodStream* stream = CyclePeriodStreamLoad(image, size, &error);
    if (stream == nullptr) throw StreamError(error);
    return Stream(stream);
  }
  /** A stream from an image held in a contiguous container of bytes with
   *  data() and size(), such as the std::vector<unsigned char> of save(). */
  template <class Bytes>
  static Stream load(const Bytes& image) {
    // Past the C interface's range no image fits: refuse it as one would be.
    if (image.size() > static_cast<size_t>(INT32_MAX))
      throw StreamError(CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING);
    return load(image.data(), static_cast<int32_t>(image.size()));
  }

  Stream(Stream&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
  Stream& operator=(Stream&& other) noexcept {
    std::swap(stream_, other.stream_);
    return *this;
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { CyclePeriodStreamFree(stream_); }

  StreamValues push(float high, float low) {
    float v[CYCLEPERIOD_STREAM_VALUES];
    return Checked(CyclePeriodStreamPush(stream_, high, low, v), v);
  }
  /** Appends `count` bars; values (count * CYCLEPERIOD_STREAM_VALUES
   *  floats, bar by bar) may be nullptr. See CyclePeriodStreamPushBars. */
  void push(const float* high, const float* low, int32_t count, float* values) {
    const int32_t code = CyclePeriodStreamPushBars(stream_, high, low, count, values);
    if (code != CYCLEPERIOD_STREAM_OK) throw StreamError(code);
  }
  /** Appends the bars of two arrays of the same length, and returns their
   *  values. */
  std::vector<StreamValues> push(const std::vector<float>& high, const std::vector<float>& low) {
    if (high.size() != low.size() || high.size() > INT32_MAX) {
      throw StreamError(CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
    }
    std::vector<StreamValues> values(high.size());
    static_assert(sizeof(StreamValues) == CYCLEPERIOD_STREAM_VALUES * sizeof(float),
                  "StreamValues is the ten floats of a bar, no more");
    push(high.data(), low.data(), static_cast<int32_t>(high.size()),
         reinterpret_cast<float*>(values.data()));
    return values;
  }
  StreamValues revise(float high, float low) {
    float v[CYCLEPERIOD_STREAM_VALUES];
    return Checked(CyclePeriodStreamRevise(stream_, high, low, v), v);
  }

  std::vector<unsigned char> save() const {
    const int32_t size = CyclePeriodStreamSave(stream_, nullptr, 0);
    if (size < 0) throw StreamError(size);
    std::vector<unsigned char> image(static_cast<size_t>(size));
    const int32_t written = CyclePeriodStreamSave(stream_, image.data(), size);
    if (written < 0) throw StreamError(written);
    return image;
  }

  /** Whether the newest bar is trusted: 1 or 0 (CYCLEPERIOD_NO_VALUE for
   *  a warm-up bar), on a stream that runs the trust rule (trust_below()).
   *  See CyclePeriodStreamTrusted. */
  float trusted() const {
    float trusted = 0;
    const int32_t code = CyclePeriodStreamTrusted(stream_, &trusted);
    if (code != CYCLEPERIOD_STREAM_OK) throw StreamError(code);
    return trusted;
  }
  /** Switches the trust rule on (if it is not yet) and sets its threshold
   *  in decibels for the bars from now on; see
   *  CyclePeriodStreamSetTrustBelow. */
  void trust_below(double threshold) {
    const int32_t code = CyclePeriodStreamSetTrustBelow(stream_, threshold);
    if (code != CYCLEPERIOD_STREAM_OK) throw StreamError(code);
  }

  /** The number of bars pushed. */
  int64_t bars() const {
    const int64_t bars = CyclePeriodStreamBars(stream_);
    if (bars < 0) throw StreamError(static_cast<int32_t>(bars));
    return bars;
  }

  /** The C handle, for calls the class does not wrap; still owned here. */
  CyclePeriodStream* get() const noexcept { return stream_; }

 private:
  explicit Stream(CyclePeriodStream* stream) noexcept : stream_(stream) {}

  static StreamValues Checked(int32_t code, const float* v) {
    if (code != CYCLEPERIOD_STREAM_OK) throw StreamError(code);
    StreamValues values;
    std::memcpy(&values, v, sizeof values);
    return values;
  }

  CyclePeriodStream* stream_;
};

}  // namespace cycleperiod

#endif /* C++ with exceptions */

#endif /* CYCLEPERIOD_STREAM_H */
