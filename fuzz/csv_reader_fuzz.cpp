// Fuzz target for the command-line host's CSV reader: any bytes give a
// table or a DataError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/price_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  cycleperiod::cli::ReadOptions options;
  if (size > 0 && data[0] % 4 == 1) options.delimiter = ';';
  try {
    const cycleperiod::cli::PriceTable table = cycleperiod::cli::ReadPrices(text, "input", options);
    if (table.size() == 0 || table.high.size() != table.low.size()) __builtin_trap();
    if (table.hasTime()) {
      for (size_t bar = 0; bar < table.size(); ++bar) (void)table.time(bar);
    }
  } catch (const cycleperiod::cli::DataError&) {
  }
  return 0;
}
