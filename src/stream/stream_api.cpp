// The exported functions (but the error texts): argument checks, the floating-point
// environment, and the stream's memory. The bar steps and the image run in
// other source units, so that none of their arithmetic can move across the
// switch of the floating-point environment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "cycleperiod_stream.h"
#include "entry/work_set.h"
#include "platform/branch_hints.h"
#include "platform/float_environment.h"
#include "platform/inline_calls.h"
#include "stream/stream_image.h"
#include "stream/stream_state.h"

struct CyclePeriodStream {
  cycleperiod::stream::StreamState state;
};

namespace {

using cycleperiod::IeeeDefaults;
using cycleperiod::stream::ImageBytes;

// malloc and placement new: no C++ runtime, and never an exception.
CyclePeriodStream* NewStream() {
  void* memory = std::malloc(sizeof(CyclePeriodStream));
  return memory == nullptr ? nullptr : new (memory) CyclePeriodStream{};
}

// The bytes [at, at + bytes) of an array as addresses; false when they
// cannot all be addresses (then the array cannot be the caller's).
struct Span {
  std::uintptr_t begin;
  std::uintptr_t end;
};
bool SpanOf(const void* at, int32_t count, std::size_t elementBytes, Span& span) {
  if (static_cast<std::size_t>(count) > SIZE_MAX / elementBytes) return false;
  span.begin = reinterpret_cast<std::uintptr_t>(at);
  span.end = span.begin + static_cast<std::size_t>(count) * elementBytes;
  return span.end >= span.begin;
}
bool Overlap(const Span& a, const Span& b) { return a.begin < b.end && b.begin < a.end; }

// A block's arrays: prices to read, and values and a trusted array (each
// if any) that overlap the prices and each other nowhere. The prices may be
// one array.
bool BlockArraysFit(const float* high, const float* low, int32_t count, const float* values,
                    const float* trusted = nullptr) {
  Span h{}, l{}, v{}, t{};
  if (!SpanOf(high, count, sizeof(float), h) || !SpanOf(low, count, sizeof(float), l)) return false;
  if (values != nullptr && (!SpanOf(values, count, CYCLEPERIOD_STREAM_VALUES * sizeof(float), v) ||
                            Overlap(v, h) || Overlap(v, l))) {
    return false;
  }
  if (trusted == nullptr) return true;
  return SpanOf(trusted, count, sizeof(float), t) && !Overlap(t, h) && !Overlap(t, l) &&
         (values == nullptr || !Overlap(t, v));
}

bool IsFinite(double x) { return x - x == 0.0; }

// A batch call's work buffer: large enough, aligned for a double, and its
// first `need` bytes, the ones the call uses, clear of the three arrays.
int32_t CheckWork(const float* high, const float* low, const float* result, int32_t count,
                  const void* work, int64_t workBytes, int64_t need) {
  if (workBytes < need) return CYCLEPERIOD_STREAM_ERROR_CAPACITY;
  const auto begin = reinterpret_cast<std::uintptr_t>(work);
  if (work == nullptr || begin % alignof(double) != 0) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  // Past the address space (32-bit platforms), it cannot be the caller's.
  if (static_cast<uint64_t>(need) > UINTPTR_MAX - begin) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  const Span w{begin, begin + static_cast<std::uintptr_t>(need)};
  Span h{}, l{}, r{};
  if (!SpanOf(high, count, sizeof(float), h) || !SpanOf(low, count, sizeof(float), l) ||
      !SpanOf(result, count, sizeof(float), r) || Overlap(w, h) || Overlap(w, l) || Overlap(w, r)) {
    return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  }
  return CYCLEPERIOD_STREAM_OK;
}

// A push with the defaults set for it and the caller's settings put back.
CYCLEPERIOD_OUT_OF_LINE int32_t PushInIeeeDefaults(CyclePeriodStream* stream, float high, float low,
                                                   float* values) {
  const IeeeDefaults ieee;
  return cycleperiod::stream::PushBar(stream->state, high, low, values);
}

}  // namespace

extern "C" {

CYCLEPERIOD_STREAM_API CyclePeriodStream* CYCLEPERIOD_STREAM_CALL CyclePeriodStreamCreate(void) {
  const IeeeDefaults ieee;
  return NewStream();
}

CYCLEPERIOD_STREAM_API void CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamFree(CyclePeriodStream* stream) {
  const IeeeDefaults ieee;
  if (stream == nullptr) return;
  stream->~CyclePeriodStream();
  std::free(stream);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamPush(
    CyclePeriodStream* stream, float high, float low, float values[CYCLEPERIOD_STREAM_VALUES]) {
  if (stream == nullptr || values == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  // Most callers keep the defaults: their pushes go straight on, with no
  // frame to set up for the switch and back.
  if (CYCLEPERIOD_USUALLY(IeeeDefaults::InForce())) {
    return cycleperiod::stream::PushBar(stream->state, high, low, values);
  }
  return PushInIeeeDefaults(stream, high, low, values);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamPushBars(
    CyclePeriodStream* stream, const float* high, const float* low, int32_t count, float* values) {
  const IeeeDefaults ieee;
  if (stream == nullptr || count < 0) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  if (count == 0) return CYCLEPERIOD_STREAM_OK;
  if (high == nullptr || low == nullptr || !BlockArraysFit(high, low, count, values)) {
    return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  }
  return cycleperiod::stream::PushBars(stream->state, high, low, count, values);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamPushBarsTrusted(CyclePeriodStream* stream, const float* high, const float* low,
                                 int32_t count, float* values, float* trusted) {
  const IeeeDefaults ieee;
  if (stream == nullptr || count < 0) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  if (count == 0) return CYCLEPERIOD_STREAM_OK;
  if (high == nullptr || low == nullptr || !BlockArraysFit(high, low, count, values, trusted)) {
    return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  }
  if (trusted != nullptr && !stream->state.trusting) return CYCLEPERIOD_STREAM_ERROR_NO_TRUST;
  return cycleperiod::stream::PushBars(stream->state, high, low, count, values, trusted);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodTrusted(
    const float* high, const float* low, int32_t count, double threshold, float* trusted) {
  const IeeeDefaults ieee;
  if (count < 0 || !IsFinite(threshold)) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  if (count == 0) return CYCLEPERIOD_STREAM_OK;
  if (high == nullptr || low == nullptr || trusted == nullptr ||
      !BlockArraysFit(high, low, count, nullptr, trusted)) {
    return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  }
  cycleperiod::stream::StreamState state;
  state.trusting = true;
  state.trust.threshold = threshold;
  return cycleperiod::stream::PushBars(state, high, low, count, nullptr, trusted);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamSetTrustBelow(CyclePeriodStream* stream, double threshold) {
  if (stream == nullptr || !IsFinite(threshold)) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  // Off, the rule's state is as a new stream's: switched on, it starts empty.
  stream->state.trusting = true;
  stream->state.trust.threshold = threshold;
  return CYCLEPERIOD_STREAM_OK;
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamTrusted(const CyclePeriodStream* stream, float* trusted) {
  if (stream == nullptr || trusted == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  if (!stream->state.trusting) return CYCLEPERIOD_STREAM_ERROR_NO_TRUST;
  if (stream->state.count == 0) return CYCLEPERIOD_STREAM_ERROR_NO_BAR;
  *trusted = cycleperiod::stream::NewestTrusted(stream->state);
  return CYCLEPERIOD_STREAM_OK;
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL CyclePeriodStreamRevise(
    CyclePeriodStream* stream, float high, float low, float values[CYCLEPERIOD_STREAM_VALUES]) {
  const IeeeDefaults ieee;
  if (stream == nullptr || values == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  return cycleperiod::stream::ReviseBar(stream->state, high, low, values);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamSave(const CyclePeriodStream* stream, void* image, int32_t capacity) {
  const IeeeDefaults ieee;
  if (stream == nullptr || capacity < 0 || (image == nullptr && capacity > 0)) {
    return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  }
  constexpr auto size = static_cast<int32_t>(ImageBytes);
  if (capacity == 0) return size;
  if (capacity < size) return CYCLEPERIOD_STREAM_ERROR_CAPACITY;
  cycleperiod::stream::EncodeImage(stream->state, static_cast<unsigned char*>(image));
  return size;
}

CYCLEPERIOD_STREAM_API CyclePeriodStream* CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamLoad(const void* image, int32_t size, int32_t* error) {
  const IeeeDefaults ieee;
  int32_t status = CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  CyclePeriodStream* stream = nullptr;
  if (size >= 0 && (image != nullptr || size == 0)) {
    // Read in full before any memory is taken: a refused image costs none.
    cycleperiod::stream::StreamState state;
    status = cycleperiod::stream::DecodeImage(static_cast<const unsigned char*>(image),
                                              static_cast<std::size_t>(size), state);
    if (status == CYCLEPERIOD_STREAM_OK) {
      stream = NewStream();
      if (stream == nullptr) status = CYCLEPERIOD_STREAM_ERROR_MEMORY;
      if (stream != nullptr) stream->state = state;
    }
  }
  if (error != nullptr) *error = status;
  return stream;
}

CYCLEPERIOD_STREAM_API int64_t CYCLEPERIOD_STREAM_CALL CyclePeriodWorkBytes(int32_t count) {
  return cycleperiod::WorkSetBytes(count);
}

CYCLEPERIOD_STREAM_API int32_t CYCLEPERIOD_STREAM_CALL
CyclePeriodWithWork(const float* high, const float* low, int32_t selector, int32_t count,
                    float* result, void* work, int64_t workBytes) {
  const IeeeDefaults ieee;
  const int64_t need = cycleperiod::WorkSetBytes(count);
  // A call that computes nothing (a NULL array, too few bars) needs no work
  // memory, and does what CyclePeriod does: marks the bars, or nothing.
  if (need > 0 && high != nullptr && low != nullptr && result != nullptr) {
    const int32_t status = CheckWork(high, low, result, count, work, workBytes, need);
    if (status != CYCLEPERIOD_STREAM_OK) return status;
  } else {
    work = nullptr;
  }
  // With no buffer a call asks no memory either: a work set of none fails.
  static constexpr cycleperiod::WorkMemory NoMemory{[](std::size_t) -> void* { return nullptr; },
                                                    [](void*) {}};
  cycleperiod::RunCyclePeriod(high, low, selector, count, result, NoMemory, work);
  return CYCLEPERIOD_STREAM_OK;
}

CYCLEPERIOD_STREAM_API int64_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamBars(const CyclePeriodStream* stream) {
  if (stream == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  return static_cast<int64_t>(stream->state.count);
}

}  // extern "C"
