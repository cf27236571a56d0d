#include "read/shard_bars.h"

#include "read/bar_rows.h"

namespace cycleperiod::cli {

void ShardBars::Sort(const BarRow* rows, const std::uint32_t* symbols, std::size_t count,
                     std::size_t shardCount) {
  shards = shardCount;
  at.assign(shards + 1, 0);
  const std::uint32_t mask = static_cast<std::uint32_t>(shards - 1);
  for (std::size_t r = 0; r < count; ++r) ++at[(symbols[r] & mask) + 1];
  // at[s] as where shard s's bars begin, moved on as each is placed (to
  // where shard s + 1's begin); then shifted back.
  for (std::size_t s = 1; s <= shards; ++s) at[s] += at[s - 1];
  size = count;
  if (bars.size() < count) {
    // Grown without copying the old bars, with room for somewhat more.
    bars.clear();
    bars.resize(count + count / 8);
  }
  for (std::size_t r = 0; r < count; ++r) {
    const BarRow& row = rows[r];
    const std::uint32_t symbol = symbols[r];
    ShardBar& bar = bars[at[symbol & mask]++];
    bar.seconds = row.key ? row.key->seconds : 0;
    bar.nanoseconds = row.key ? row.key->nanoseconds : 0;
    bar.timeAt = static_cast<std::uint32_t>(row.timeAt);
    bar.timeSize = static_cast<std::uint32_t>(row.timeSize);
    bar.symbol = symbol;
    bar.row = static_cast<std::uint32_t>(r);
    bar.high = row.high;
    bar.low = row.low;
    bar.hasKey = row.key.has_value();
    bar.missing = row.missing;
  }
  for (std::size_t s = shards; s > 0; --s) at[s] = at[s - 1];
  at[0] = 0;
}

}  // namespace cycleperiod::cli
