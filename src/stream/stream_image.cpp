#include "stream/stream_image.h"

#include <cstdint>
#include <cstring>

#include "cycleperiod_stream.h"

namespace cycleperiod::stream {
namespace {

constexpr unsigned char Mark[4] = {'C', 'P', 'S', 'T'};

// Little-endian fields, byte by byte, whatever the platform's order.
void Put(unsigned char*& at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) *at++ = static_cast<unsigned char>(value >> (8 * k));
}
uint64_t Take(const unsigned char*& at, int bytes) {
  uint64_t value = 0;
  for (int k = 0; k < bytes; ++k) value |= static_cast<uint64_t>(*at++) << (8 * k);
  return value;
}

void PutCheckpoint(unsigned char*& at, const PeriodSearch::Checkpoint& c) {
  Put(at, static_cast<uint32_t>(c.slowBars), 4);
  Put(at, static_cast<uint32_t>(static_cast<int32_t>(c.guess)), 4);
}
PeriodSearch::Checkpoint TakeCheckpoint(const unsigned char*& at) {
  PeriodSearch::Checkpoint c{};
  c.slowBars = static_cast<int32_t>(static_cast<uint32_t>(Take(at, 4)));
  c.guess = static_cast<int32_t>(static_cast<uint32_t>(Take(at, 4)));
  return c;
}

// The bits a slot is saved as: every NaN as the one quiet NaN of positive
// sign. The sign and payload of a NaN depend on the order in which a path's
// arithmetic met its operands (and on the processor), and no value shows
// them: in this form one history saves one image whatever its path.
// Loading takes any NaN.
uint64_t SavedBits(double value) {
  constexpr uint64_t QuietNaN = 0x7FF8000000000000U;
  if (value != value) return QuietNaN;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A checkpoint the search can be in: the slow bars a NaN or the start
// asks for, the last crossing inside the window (the search reads the
// running sums from there).
bool Holds(const PeriodSearch::Checkpoint& c) {
  return c.slowBars >= 0 && c.slowBars <= PeriodWindow && c.guess >= 0 &&
         c.guess <= PeriodWindow - 1;
}

// A phase change the search can take: 0 (warm-up), the held range, or NaN.
bool IsPhaseChange(double d) {
  return d == 0.0 || d != d || (d >= MinPhaseChange && d <= MaxPhaseChange);
}

}  // namespace

uint32_t Crc32(const unsigned char* bytes, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

namespace {

// The trust rule's periods oldest first, from the newest bar's slot on.
uint32_t TrustSlot(int32_t newest, int32_t j) {
  return (static_cast<uint32_t>(newest) + 1U + static_cast<uint32_t>(j)) % TrustHistory;
}

// The flag of a stream that does not run the rule.
constexpr uint32_t NoTrustFlag = 4;

void PutTrust(unsigned char*& at, const StreamState& s, int32_t newest) {
  if (!s.trusting) {
    // No threshold and no periods: zeros beside the flag.
    Put(at, 0, 8);
    Put(at, NoTrustFlag, 4);
    for (int32_t j = 0; j < TrustHistory; ++j) Put(at, 0, 4);
    return;
  }
  const TrustState& t = s.trust;
  uint64_t threshold;
  std::memcpy(&threshold, &t.threshold, sizeof threshold);
  Put(at, threshold, 8);
  Put(at, (t.held ? 1U : 0U) | (t.heldBefore ? 2U : 0U), 4);
  for (int32_t j = 0; j < TrustHistory; ++j) {
    uint32_t bits;
    const float period = t.Period(static_cast<int32_t>(TrustSlot(newest, j)));
    std::memcpy(&bits, &period, sizeof bits);
    Put(at, bits, 4);
  }
}

// False when the fields hold no state of the rule: a threshold that is not
// finite, unknown flags, or a period outside 0 to 50 (NaN is one: the rule
// keeps none); for a stream without the rule, anything but zeros.
bool TakeTrust(const unsigned char*& at, StreamState& s, int32_t newest) {
  TrustState& t = s.trust;
  const unsigned char* fields = at;
  if (Take(fields, 8) == 0 && Take(fields, 4) == NoTrustFlag) {
    bool zeros = true;
    for (int32_t j = 0; j < TrustHistory; ++j) zeros = zeros && Take(fields, 4) == 0;
    at = fields;
    s.trusting = false;
    return zeros;
  }
  s.trusting = true;
  const uint64_t threshold = Take(at, 8);
  std::memcpy(&t.threshold, &threshold, sizeof threshold);
  const uint64_t flags = Take(at, 4);
  t.held = (flags & 1U) != 0;
  t.heldBefore = (flags & 2U) != 0;
  bool valid = t.threshold - t.threshold == 0.0 && flags <= 3;
  for (int32_t j = 0; j < TrustHistory; ++j) {
    const auto bits = static_cast<uint32_t>(Take(at, 4));
    float period;
    std::memcpy(&period, &bits, sizeof period);
    valid = valid && period >= 0.0f && period <= 50.0f;
    t.SetPeriod(static_cast<int32_t>(TrustSlot(newest, j)), period);
  }
  return valid;
}

}  // namespace

void EncodeImage(const StreamState& s, unsigned char* image) {
  unsigned char* at = image;
  for (unsigned char c : Mark) *at++ = c;
  Put(at, CYCLEPERIOD_STREAM_IMAGE_VERSION, 4);
  Put(at, s.count, 8);
  PutCheckpoint(at, s.bars.PeriodSums.Save());
  PutCheckpoint(at, s.beforeNewest);
  const int32_t newest = NewestBarIndex(s.count);
  ForEachSeries(s.bars, [&at, newest](const auto& ring) {
    for (int32_t j = 0; j < ring.Size; ++j) Put(at, SavedBits(ring.ImageSlot(newest, j)), 8);
  });
  PutTrust(at, s, newest);
  Put(at, Crc32(image, ImageBytes - 4), 4);
}

int32_t DecodeImage(const unsigned char* image, std::size_t size, StreamState& s) {
  // What the bytes are, then whether they are whole, then intact.
  const std::size_t marked = size < sizeof Mark ? size : sizeof Mark;
  if (marked > 0 && std::memcmp(image, Mark, marked) != 0)
    return CYCLEPERIOD_STREAM_ERROR_NOT_AN_IMAGE;
  if (size < 8) return CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED;
  const unsigned char* at = image + 4;
  const uint64_t version = Take(at, 4);
  if (version != 1 && version != CYCLEPERIOD_STREAM_IMAGE_VERSION)
    return CYCLEPERIOD_STREAM_ERROR_IMAGE_VERSION;
  const std::size_t bytes = version == 1 ? ImageVersion1Bytes : ImageBytes;
  if (size < bytes) return CYCLEPERIOD_STREAM_ERROR_IMAGE_TRUNCATED;
  if (size > bytes) return CYCLEPERIOD_STREAM_ERROR_IMAGE_TRAILING;
  const unsigned char* end = image + bytes - 4;
  if (Take(end, 4) != Crc32(image, bytes - 4)) return CYCLEPERIOD_STREAM_ERROR_IMAGE_CORRUPT;

  // The fields, each checked against the states a stream can be in, so
  // that no image can lead the steps outside their arrays.
  s = StreamState{};
  s.count = Take(at, 8);
  const PeriodSearch::Checkpoint now = TakeCheckpoint(at);
  s.beforeNewest = TakeCheckpoint(at);
  const int32_t newest = NewestBarIndex(s.count);
  ForEachSeries(s.bars, [&at, newest](auto& ring) {
    for (int32_t j = 0; j < ring.Size; ++j) {
      const uint64_t bits = Take(at, 8);
      std::memcpy(&ring.ImageSlot(newest, j), &bits, sizeof bits);
    }
  });
  // A version-1 image has no trust state: a stream without the rule.
  bool valid = version == 1 || TakeTrust(at, s, newest);
  valid = valid && s.count <= MaxBars && Holds(now) && Holds(s.beforeNewest);
  for (double d : s.bars.DeltaPhase.slot) valid = valid && IsPhaseChange(d);
  if (!valid) return CYCLEPERIOD_STREAM_ERROR_IMAGE_INVALID;

  RestorePeriodSearch(s, now);
  return CYCLEPERIOD_STREAM_OK;
}

}  // namespace cycleperiod::stream
