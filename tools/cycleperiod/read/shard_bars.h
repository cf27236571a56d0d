// A piece's rows as the measuring threads read them: compact copies of what
// measuring needs, sorted by shard (the symbol's number modulo the shards). They
// are written by the thread that read the rows, while the rows are in its
// cache, and each shard's are read in order by the thread that measures it:
// a row crosses between cores once, in 40 bytes, and not as a 96-byte row
// and its text looked up at random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "read/time_stamp.h"

namespace cycleperiod::cli {

struct BarRow;

struct ShardBar {
  std::int64_t seconds;  // the time key, when hasKey
  std::int32_t nanoseconds;
  std::uint32_t timeAt, timeSize;  // the time's text in the piece's text
  std::uint32_t symbol;            // its number
  std::uint32_t row;               // in the piece
  float high, low;
  bool hasKey, missing;

  std::optional<TimeKey> key() const {
    return hasKey ? std::optional<TimeKey>(TimeKey{seconds, nanoseconds}) : std::nullopt;
  }
};

struct ShardBars {
  std::size_t shards = 0;  // 0: not sorted
  std::size_t size = 0;    // the rows sorted
  // Shard s's bars are bars[at[s]] to bars[at[s + 1]]. The room of the
  // bars is kept from piece to piece (growing it fills it, in vain).
  std::vector<ShardBar> bars;
  std::vector<std::uint32_t> at;

  // Sorts `count` rows whose symbols' numbers are `symbols` into
  // `shardCount` shards (a power of two; symbol s in shard s % shardCount),
  // keeping their order within each shard.
  void Sort(const BarRow* rows, const std::uint32_t* symbols, std::size_t count,
            std::size_t shardCount);
  void Clear() { shards = size = 0; }
};

}  // namespace cycleperiod::cli
