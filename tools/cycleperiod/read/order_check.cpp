#include "read/order_check.h"

#include "read/data_error.h"

namespace cycleperiod::cli {

OrderCheck::OrderCheck(std::string source, std::string symbol, bool newestFirst)
    : source_(symbol.empty() ? std::move(source)
                             : std::move(source) + ", symbol " + Quoted(symbol)),
      newestFirst_(newestFirst) {}

void OrderCheck::Refuse(std::string_view text, std::size_t line) const {
  const std::string pair = Quoted(kept_ ? std::string_view(keptText_) : previousText_) +
                           " on line " + std::to_string(previousLine_) + ", then " + Quoted(text) +
                           " on line " + std::to_string(line);
  if (stepped_) throw DataError(source_ + ": the time stamps are out of order: " + pair);
  if (newestFirst_) {
    throw DataError(source_ + ": the time stamps increase (" + pair +
                    "), so the file is oldest first: leave out --newest-first");
  }
  throw DataError(source_ + ": the time stamps decrease (" + pair +
                  "), so the file is newest first: --newest-first measures it oldest first");
}

}  // namespace cycleperiod::cli
