// The byte image of a stream's state: the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/stream_state.h"

namespace cycleperiod::stream {

// Layout of format version 2, every field little-endian:
//   0  "CPST"
//   4  format version (uint32)
//   8  bars pushed (uint64)
//  16  the period search now: bars still to search slowly (int32), the last
//      crossing found (int32); 24 the same before the newest bar
//  32  every ring slot (IEEE double bits, uint64), rings in the order of the
//      series table (bar_series.h), slots in order
//      then the trust rule's state: its threshold (IEEE double bits,
//      uint64); whether the newest bar is trusted (bit 0) and the bar
//      before it (bit 1) (uint32); the smoothed periods kept (IEEE single
//      bits, uint32), oldest first, the newest bar's last. A stream that
//      does not run the rule saves a threshold of 0 bits, flags of 4 (bit
//      2 alone) and periods of 0 bits.
//  end-4  CRC-32 (zlib's) of all bytes before it
// Version 1 is the same without the trust rule's state (a stream without
// the rule).
inline constexpr std::size_t ImageHeaderBytes = 32;
inline constexpr std::size_t ImageVersion1Bytes =
    ImageHeaderBytes + static_cast<std::size_t>(SeriesSlots) * 8 + 4;
inline constexpr std::size_t ImageTrustBytes = 8 + 4 + static_cast<std::size_t>(TrustHistory) * 4;
inline constexpr std::size_t ImageBytes = ImageVersion1Bytes + ImageTrustBytes;
// Rings of 8, 8, 4, 4, 2, 64, 2, 2, 2, 2 and 2 slots. A change to the series
// table that changes this is a new format version, which still reads these.
static_assert(ImageVersion1Bytes == 836, "the series table no longer gives image format version 1");
static_assert(ImageBytes == 1360, "the state no longer gives image format version 2");

// CRC-32 with the polynomial of zlib and PNG, as zlib's crc32() gives it.
uint32_t Crc32(const unsigned char* bytes, std::size_t size);

// Writes the image into image[0, ImageBytes); the caller checks the room.
void EncodeImage(const StreamState& s, unsigned char* image);

// Reads an image of `size` bytes into `s`: 0, or the error code of the
// reason it is refused (then `s` holds nothing usable).
int32_t DecodeImage(const unsigned char* image, std::size_t size, StreamState& s);

}  // namespace cycleperiod::stream
