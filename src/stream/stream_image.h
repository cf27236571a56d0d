// The byte image of a stream's state: the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/stream_state.h"

namespace cycleperiod::stream {

// Layout of format version 1, every field little-endian:
//   0  "CPST"
//   4  format version (uint32)
//   8  bars pushed (uint64)
//  16  the period search now: bars still to search slowly (int32), the last
//      crossing found (int32); 24 the same before the newest bar
//  32  every ring slot (IEEE double bits, uint64), rings in the order of the
//      series table (bar_series.h), slots in order
//  end-4  CRC-32 (zlib's) of all bytes before it
inline constexpr std::size_t ImageHeaderBytes = 32;
inline constexpr std::size_t ImageBytes =
    ImageHeaderBytes + static_cast<std::size_t>(SeriesSlots) * 8 + 4;
// Rings of 8, 8, 4, 4, 2, 64, 2, 2, 2, 2 and 2 slots. A change to the series
// table that changes this is a new format version, which still reads this one.
static_assert(ImageBytes == 836, "the series table no longer gives image format version 1");

// CRC-32 with the polynomial of zlib and PNG, as zlib's crc32() gives it.
uint32_t Crc32(const unsigned char* bytes, std::size_t size);

// Writes the image into image[0, ImageBytes); the caller checks the room.
void EncodeImage(const StreamState& s, unsigned char* image);

// Reads an image of `size` bytes into `s`: 0, or the error code of the
// reason it is refused (then `s` holds nothing usable).
int32_t DecodeImage(const unsigned char* image, std::size_t size, StreamState& s);

}  // namespace cycleperiod::stream
