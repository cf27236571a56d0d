#include "read/order_check.h"

#include "read/data_error.h"

namespace cycleperiod::cli {

OrderCheck::OrderCheck(std::string source, std::string symbol, bool newestFirst, bool lookAhead)
    : source_(symbol.empty() ? std::move(source)
                             : std::move(source) + ", symbol " + Quoted(symbol)),
      newestFirst_(newestFirst),
      lookAhead_(lookAhead) {}

namespace {

// What fixes a file whose clock went back (or whose rows were shuffled).
constexpr const char* OutOfOrderHint =
    ": sort the rows by time, or --time-column none measures them in file order";

}  // namespace

void OrderCheck::Step(bool back, std::string_view text, std::size_t line) {
  const auto pairOf = [&] {
    return Quoted(kept_ ? std::string_view(keptText_) : previousText_) + " on line " +
           std::to_string(previousLine_) + ", then " + Quoted(text) + " on line " +
           std::to_string(line);
  };
  if (turned_) {
    if (back) {
      ++turnedSteps_;
      return;
    }
    // Back, then on again: out of order, not the other way round. After one
    // step back, that step is the fault (a clock set back); after several,
    // the rows ran the other way until this step, which is the fault.
    throw DataError(source_ + ": the time stamps are out of order: " +
                    (turnedSteps_ > 1 ? pairOf() : turnedPair_) + OutOfOrderHint);
  }
  const std::string pair = pairOf();
  turnedLine_ = line;
  if (stepped_ || !lookAhead_)
    throw DataError(source_ + ": the time stamps are out of order: " + pair + OutOfOrderHint);
  turned_ = true;
  turnedPair_ = pair;
}

void OrderCheck::Finish() const {
  if (!turned_) return;
  if (newestFirst_) {
    throw DataError(source_ + ": the time stamps increase (" + turnedPair_ +
                    "), so the file is oldest first: leave out --newest-first");
  }
  throw DataError(source_ + ": the time stamps decrease (" + turnedPair_ +
                  "), so the file is newest first: --newest-first measures it oldest first");
}

}  // namespace cycleperiod::cli
