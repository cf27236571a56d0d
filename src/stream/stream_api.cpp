// The exported functions (but the error texts): argument checks, the floating-point
// environment, and the stream's memory. The bar steps and the image run in
// other source units, so that none of their arithmetic can move across the
// switch of the floating-point environment.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "cycleperiod_stream.h"
#include "platform/float_environment.h"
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
  const IeeeDefaults ieee;
  if (stream == nullptr || values == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  return cycleperiod::stream::PushBar(stream->state, high, low, values);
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

CYCLEPERIOD_STREAM_API int64_t CYCLEPERIOD_STREAM_CALL
CyclePeriodStreamBars(const CyclePeriodStream* stream) {
  if (stream == nullptr) return CYCLEPERIOD_STREAM_ERROR_ARGUMENT;
  return static_cast<int64_t>(stream->state.count);
}

}  // extern "C"
