// Fuzz target: the stream's image loader. Any bytes give a stream or an
// error code and nothing else. A stream loaded from them saves the same
// bytes (but every NaN in one form; an image of format version 1 saves as
// the current version, with the same fields before the trust state) and
// can take bars and revisions. The first byte chooses whether the rest is
// loaded as it is or with its checksum made good first, so that the fields
// behind the checksum are fuzzed too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cycleperiod_stream.h"

namespace {

[[noreturn]] void Fail(const char* what, int32_t code) {
  std::fprintf(stderr, "violated: %s (%d)\n", what, code);
  std::abort();
}

// CRC-32 as zlib computes it: the image's checksum.
uint32_t Crc32(const unsigned char* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFU;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

void Seal(std::vector<unsigned char>& image) {
  const uint32_t crc = Crc32(image.data(), image.size() - 4);
  for (size_t k = 0; k < 4; ++k)
    image[image.size() - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
}

// The image as a stream saves it: every ring slot (the doubles after the
// 32-byte header) that holds a NaN as the one quiet NaN of positive sign.
std::vector<unsigned char> AsSaved(std::vector<unsigned char> image) {
  bool changed = false;
  for (size_t at = 32; at + 8 <= image.size() - 4; at += 8) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k) bits |= uint64_t{image[at + k]} << (8 * k);
    if ((bits & 0x7FFFFFFFFFFFFFFFU) <= 0x7FF0000000000000U || bits == 0x7FF8000000000000U)
      continue;
    for (size_t k = 0; k < 8; ++k)
      image[at + k] = static_cast<unsigned char>(0x7FF8000000000000U >> (8 * k));
    changed = true;
  }
  if (changed) Seal(image);
  return image;
}

bool IsImageRefusal(int32_t code) {
  return code <= CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE &&
         code >= CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  std::vector<unsigned char> image(data + 1, data + size);
  if (data[0] % 2 == 1 && image.size() >= 4) Seal(image);

  const auto bytes = static_cast<int32_t>(image.size());
  int32_t error = 1;
  CyclePeriodStream* stream = CyclePeriodStreamLoad(image.data(), bytes, &error);
  if (stream == nullptr) {
    if (!IsImageRefusal(error)) Fail("refused without an image's reason", error);
    return 0;
  }
  if (error != CYCLEPERIOD_STREAM_OK) Fail("a stream and an error", error);

  // A version-1 image's fields before its checksum, or the whole image.
  const bool first = image[4] == 1;
  const std::vector<unsigned char> same = AsSaved(image);
  const auto kept = static_cast<std::ptrdiff_t>(first ? same.size() - 4 : same.size());
  const int32_t saved = CyclePeriodStreamSave(stream, nullptr, 0);
  if (!first && saved != bytes) Fail("another size", bytes);
  std::vector<unsigned char> again(static_cast<size_t>(saved) + 8, 0xA5);
  if (CyclePeriodStreamSave(stream, again.data(), saved + 8) != saved) Fail("another size", saved);
  if (first && again[4] != CYCLEPERIOD_STREAM_IMAGE_VERSION) Fail("an older version", again[4]);
  if (!std::equal(same.begin() + 8, same.begin() + kept, again.begin() + 8) ||
      !std::equal(same.begin(), same.begin() + 4, again.begin()))
    Fail("saves other bytes", 0);
  for (size_t k = static_cast<size_t>(saved); k < again.size(); ++k) {
    if (again[k] != 0xA5) Fail("wrote past the image", static_cast<int32_t>(k));
  }

  // Whatever state it holds, bars and revisions compute without fault.
  float values[CYCLEPERIOD_STREAM_VALUES];
  for (int l = 0; l < 70; ++l) {
    const int32_t pushed =
        CyclePeriodStreamPush(stream, 101.0F + static_cast<float>(l % 4), 99.0F, values);
    if (pushed != CYCLEPERIOD_STREAM_OK && pushed != CYCLEPERIOD_STREAM_ERROR_FULL)
      Fail("push", pushed);
    const int32_t revised = CyclePeriodStreamRevise(stream, 102.0F, 98.0F, values);
    if (revised != CYCLEPERIOD_STREAM_OK && revised != CYCLEPERIOD_STREAM_ERROR_NO_BAR)
      Fail("revise", revised);
  }
  CyclePeriodStreamFree(stream);
  return 0;
}
