// Turns records into bar rows: the prices read (correctly rounded, the
// decimal mark settled on the way, missing prices by the policy), the time
// read as an instant, the symbol kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "read/bar_rows.h"
#include "read/price_table.h"
#include "read/price_text.h"
#include "read/records.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {

class RowParser {
 public:
  RowParser(const InputLayout& layout, const ReadOptions& options);

  // Reads every record `records` gives into `piece`, until the text ends,
  // more is needed, or a record is bad (then piece.error names it and
  // nothing after it is read). `bytes`, the length of the text, sizes the
  // piece ahead.
  void Parse(RecordReader& records, RowPiece& piece, std::size_t bytes = 0);

  // Whether the decimal mark and the form of the time stamps are known:
  // until they are, the rows must be read in order, as the first price with
  // a mark and the first time stamp settle them.
  bool settled() const { return settled_ && timesSettled_; }

  // Settles the form of the time stamps by the first (see SettleForm), and
  // the date order of the column when it is known.
  void SettleTimes(std::string_view first) {
    SettleForm(first, times_.form());
    timesSettled_ = true;
  }
  void SetDateOrder(DateOrder order) { times_.form().order = order; }
  DateOrder dateOrder() const { return times_.form().order; }
  // A followed input: its rows are not looked at ahead (said in messages).
  void Follow() { follow_ = true; }

 private:
  void Row(const std::vector<std::string_view>& fields, std::size_t line, RowPiece& piece);
  float Price(std::string_view text, std::size_t column, std::size_t line, std::string_view symbol,
              bool& missing);
  std::string Where(std::size_t line, std::string_view symbol) const;
  [[noreturn]] void Unreadable(std::string_view time, StampRead read, std::size_t line,
                               std::string_view symbol) const;

  const InputLayout* layout_;
  MissingPolicy missing_;
  DecimalMark mark_;
  bool settled_;
  bool candles_;
  bool timesSettled_;
  bool follow_ = false;
  bool firstTime_ = true;  // the first time stamp is still to come
  std::vector<std::string_view> fields_;
  TimeStampReader times_;
};

}  // namespace cycleperiod::cli
