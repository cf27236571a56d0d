// Measuring: every measured bar gets exactly what a plain call over the
// measured bars alone (oldest first) gives it; warm-up bars go by index;
// a repeated time stamp revises its bar.
#include "measure/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "measure/kept_table.h"
#include "measure/symbol_book.h"
#include "read/block_reader.h"
#include "write/csv_writer.h"

namespace cycleperiod::cli {
namespace {

std::uint32_t Bits(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Ninety bars of a noisy cycle, in file order.
PriceTable Cycle(const std::vector<std::size_t>& skipped, bool newestFirst) {
  PriceTable table;
  table.newestFirst = newestFirst;
  for (int l = 0; l < 90; ++l) {
    const double median = 80 + 0.05 * l + 3 * std::sin(l * 0.4) + 0.7 * std::sin(l * 2.9);
    table.high.push_back(static_cast<float>(median + 0.8));
    table.low.push_back(static_cast<float>(median - 0.8));
  }
  if (!skipped.empty()) {
    table.skipped.assign(table.size(), 0);
    for (const std::size_t row : skipped) {
      table.skipped[row] = 1;
      table.high[row] = std::nanf("");
    }
  }
  return table;
}

std::vector<const SeriesInfo*> Everything() {
  std::vector<const SeriesInfo*> all;
  for (const SeriesInfo& info : AllSeries) all.push_back(&info);
  return all;
}

// The reader's blocks, one after another, measured by the book and written
// as CSV rows after what `csv` holds: its text at the end.
std::string WriteEveryBlock(BlockReader& reader, SymbolBook& book, unsigned jobs, StringSink& csv) {
  RowBlock block;
  BlockValues values;
  std::vector<std::string> texts;
  while (reader.Next(block)) {
    book.Measure(block, values);
    WriteRows(csv, reader.layout(), block, values, jobs, texts);
  }
  return csv.text;
}

TEST(Measure, EqualsAPlainCallOverTheMeasuredBarsOldestFirst) {
  struct Case {
    const char* name;
    std::vector<std::size_t> skipped;
    bool newestFirst;
  };
  std::vector<std::size_t> allButSeven;
  for (std::size_t row = 7; row < 90; ++row) allButSeven.push_back(row);
  const Case cases[] = {
      {"every bar, oldest first", {}, false},
      {"newest first", {}, true},
      {"skipped in the warm-up and later", {0, 3, 40, 41, 89}, false},
      {"skipped, newest first", {1, 2, 50}, true},
      {"all but seven skipped", allButSeven, false},
  };
  for (const Case& c : cases) {
    const PriceTable table = Cycle(c.skipped, c.newestFirst);
    const Measurement m = Measure(table, Everything());

    // The measured bars, oldest first, gathered by hand.
    std::vector<std::size_t> rows;
    for (std::size_t k = 0; k < table.size(); ++k) {
      const std::size_t row = c.newestFirst ? table.size() - 1 - k : k;
      if (!table.IsSkipped(row)) rows.push_back(row);
    }
    std::vector<float> high, low;
    for (const std::size_t row : rows) {
      high.push_back(table.high[row]);
      low.push_back(table.low[row]);
    }
    for (std::size_t s = 0; s < std::size(AllSeries); ++s) {
      std::vector<float> expected(rows.size());
      CyclePeriod(high.data(), low.data(), AllSeries[s].selector, static_cast<int32_t>(rows.size()),
                  expected.data());
      for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(m.place[rows[k]], static_cast<int32_t>(k)) << c.name;
        EXPECT_EQ(m.HasValue(rows[k]), k >= CYCLEPERIOD_WARM_UP_BARS) << c.name;
        if (k >= CYCLEPERIOD_WARM_UP_BARS) {
          EXPECT_EQ(Bits(m.series[s].values[rows[k]]), Bits(expected[k]))
              << c.name << ", " << AllSeries[s].name << ", row " << rows[k];
        }
      }
    }
    for (const std::size_t row : c.skipped) {
      EXPECT_EQ(m.place[row], -1) << c.name;
      EXPECT_FALSE(m.HasValue(row)) << c.name;
    }
  }
}

// A row whose time stamp equals the row before revises that bar: each row
// gets what a plain call gives over the bars as they stood when the row was
// read, and later bars build on the revised prices.
TEST(Measure, ARepeatedTimeStampRevisesTheBar) {
  PriceTable table;
  table.timeName = "time";
  // Bars 0..39, with bars 3, 8 and 20 revised once, twice and three times.
  const std::vector<int> revisions = {0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  for (std::size_t bar = 0; bar < 40; ++bar) {
    const int versions = 1 + (bar < revisions.size() ? revisions[bar] : 0);
    for (int v = 0; v < versions; ++v) {
      const double median = 50 + 4 * std::sin(static_cast<double>(bar) * 0.5) + 0.3 * v;
      table.high.push_back(static_cast<float>(median + 1 + 0.1 * v));
      table.low.push_back(static_cast<float>(median - 1));
      table.timeText += "t" + std::to_string(bar);
      table.timeEnds.push_back(table.timeText.size());
    }
  }
  const Measurement m = Measure(table, Everything());

  std::vector<float> high, low;  // the bars as they stand after each row
  std::string previous;
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string time(table.time(row));
    if (row > 0 && time == previous) {
      high.back() = table.high[row];
      low.back() = table.low[row];
    } else {
      high.push_back(table.high[row]);
      low.push_back(table.low[row]);
    }
    previous = time;
    const std::size_t bar = high.size() - 1;
    ASSERT_EQ(m.place[row], static_cast<int32_t>(bar)) << row;
    for (std::size_t s = 0; s < std::size(AllSeries); ++s) {
      std::vector<float> expected(high.size());
      CyclePeriod(high.data(), low.data(), AllSeries[s].selector, static_cast<int32_t>(high.size()),
                  expected.data());
      if (bar >= CYCLEPERIOD_WARM_UP_BARS) {
        EXPECT_EQ(Bits(m.series[s].values[row]), Bits(expected[bar]))
            << AllSeries[s].name << ", row " << row;
      }
    }
  }
}

// A computed value equal to the no-value mark is written: the warm-up goes
// by place, not by value.
TEST(Measure, MarksTheWarmUpByIndexNotByValue) {
  const PriceTable table = Cycle({}, false);
  Measurement m;
  m.series.push_back({AllSeries[1], std::vector<float>(table.size(), 1.5F)});
  m.series[0].values[10] = CYCLEPERIOD_NO_VALUE;
  for (std::size_t row = 0; row < table.size(); ++row) m.place.push_back(static_cast<int32_t>(row));
  StringSink csv;
  WriteCsv(csv, table, m);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = csv.text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(csv.text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 91U);
  for (std::size_t row = 0; row < 90; ++row) {
    const std::string tail = lines[row + 1].substr(lines[row + 1].rfind(',') + 1);
    EXPECT_EQ(tail, row < 7 ? "" : row == 10 ? "3.4e+38" : "1.5") << row;
  }
}

// A long table read in blocks (a third symbol's rows come last, with times
// before the others'), each symbol measured on its own, on any number of
// threads: every symbol's rows are those of its own file measured alone,
// revisions and skipped bars included, for any number of threads.
TEST(SymbolBookThreads, EachSymbolAsItsOwnFile) {
  const char* const names[] = {"A", "B,C", "D"};
  std::string table = "Date,Sym,High,Low\n";
  std::string alone[3] = {"Date,High,Low\n", "Date,High,Low\n", "Date,High,Low\n"};
  const auto add = [&](int s, int day, double median, bool hole) {
    const std::string date = std::to_string(946720800 + 60 * day);  // a minute apart
    std::string prices;
    if (hole) {
      prices = ",1";
    } else {
      AppendFloat(prices, static_cast<float>(median + 1));
      prices += ',';
      AppendFloat(prices, static_cast<float>(median - 1));
    }
    table += date + "," + (s == 1 ? "\"B,C\"" : names[s]) + "," + prices + "\n";
    alone[s] += date + "," + prices + "\n";
  };
  for (int day = 0; day < 3000; ++day) {
    for (int s = 0; s < 2; ++s) {
      if ((day + s) % 7 == 3) continue;  // uneven
      add(s, day, 50 + 5 * std::sin(day * (0.2 + 0.1 * s)), day % 97 == 5);
      if (day % 13 == 0) add(s, day, 52 + 5 * std::sin(day * 0.3), false);  // a revision
    }
  }
  for (int day = 0; day < 500; ++day) add(2, day, 20 + std::sin(day * 0.5), false);

  ReadOptions options;
  options.missing = MissingPolicy::Skip;
  std::vector<std::string> outputs;
  std::map<std::string, TableSink> kept;
  for (const unsigned jobs : {1U, 3U, 8U}) {
    ReadOptions byOptions = options;
    byOptions.columns.symbol = "sym";
    BlockReader reader(TextInput::FromText(table), "input", byOptions, false, jobs);
    // Each symbol's rows handed to a sink of its own, on its thread.
    kept.clear();
    SymbolBook book(reader.layout(), Everything(), false, jobs, [&](const std::string& name) {
      return &kept.try_emplace(name, reader.layout(), Everything(), false, false).first->second;
    });
    StringSink csv;
    AppendCsvHeader(csv.text, "Date", "Sym", Everything());
    outputs.push_back(WriteEveryBlock(reader, book, jobs, csv));
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);

  for (int s = 0; s < 3; ++s) {
    const PriceTable own = ReadPrices(alone[s], "own", options);
    StringSink expected;
    WriteCsv(expected, own, Measure(own, Everything()));
    // The symbol's rows of the long output, its symbol field taken out.
    std::string rows = "Date,high,low";
    for (const SeriesInfo& info : AllSeries) (rows += ',') += info.name;
    rows += '\n';
    const std::string field = std::string(",") + (s == 1 ? "\"B,C\"" : names[s]) + ",";
    for (std::size_t at = outputs[0].find('\n') + 1, end; at < outputs[0].size(); at = end + 1) {
      end = outputs[0].find('\n', at);
      const std::string line = outputs[0].substr(at, end - at);
      const std::size_t comma = line.find(',');
      if (line.compare(comma, field.size(), field) == 0)
        rows += line.substr(0, comma) + line.substr(comma + field.size() - 1) + "\n";
    }
    EXPECT_EQ(rows, expected.text) << names[s];
    StringSink sunk;
    const KeptTable sunkTable = kept.at(names[s]).Finish();
    WriteCsv(sunk, sunkTable.table, sunkTable.measurement);
    EXPECT_EQ(sunk.text, expected.text) << names[s];
  }
}

// A table of several blocks whose symbols come in as it goes (new names in
// blocks read on threads, which look their rows up in the copy of the index
// published while the blocks before them were measured): every number of
// threads, with and without those look-ups, writes the same rows and meets
// the symbols in the same order.
TEST(SymbolBookThreads, SymbolsNewInLaterBlocks) {
  std::string table = "Date,Sym,High,Low\n";
  for (int day = 0; day < 3000; ++day) {
    // A minute apart, from 10:00.
    char date[48];
    const int minute = 600 + day;
    std::snprintf(date, sizeof date, "2001-01-%02d %02d:%02d", 1 + minute / 1440 % 28,
                  minute / 60 % 24, minute % 60);
    // Thirty symbols from the start; one more every fifty days.
    for (int s = 0; s < 30 + day / 50; ++s) {
      const double median = 40 + s % 7 + 3 * std::sin(day * (0.1 + 0.01 * (s % 11)) + s);
      table += std::string(date) + ",S" + std::to_string(s) + "," + std::to_string(median + 1) +
               "," + std::to_string(median - 1) + "\n";
    }
  }
  ASSERT_GT(table.size(), 3 * BlockReader::ThreadsBlockSize);
  ReadOptions options;
  options.columns.symbol = "sym";
  std::vector<std::string> outputs, orders;
  for (const auto& [jobs, lookUps] : {std::pair{1U, false}, {3U, true}, {8U, true}, {8U, false}}) {
    BlockReader reader(TextInput::FromText(table), "input", options, false, jobs);
    std::string order;
    SymbolBook book(reader.layout(), Everything(), false, jobs, [&](const std::string& name) {
      order += name + " ";
      return nullptr;
    });
    if (lookUps) reader.LookUpSymbols(book.index(), book.shards());
    StringSink csv;
    outputs.push_back(WriteEveryBlock(reader, book, jobs, csv));
    orders.push_back(order);
  }
  EXPECT_EQ(orders[0].substr(0, 12), "S0 S1 S2 S3 ");
  for (std::size_t k = 1; k < outputs.size(); ++k) {
    EXPECT_TRUE(outputs[k] == outputs[0]) << k;
    EXPECT_EQ(orders[k], orders[0]) << k;
  }
}
}  // namespace
}  // namespace cycleperiod::cli

namespace cycleperiod::cli {
namespace {

// A time stamp out of order late in a long table (several blocks, read on
// threads), after a symbol's times went on, or stood still and then stay at
// the earlier time (a series that ran backwards, told at the end): on one
// thread or several, the same message, which names the input's lines.
TEST(SymbolBookThreads, OrderErrorsNameTheInputsLines) {
  for (const bool still : {false, true}) {
    std::string table = "date,sym,high,low\n";
    const std::string back = "2000-12-31 10:00:00";
    for (int day = 0; day < 4000; ++day) {
      for (int s = 0; s < 40; ++s) {
        // S7's times stand still from the start, when `still`.
        const int at = s == 7 && still ? 0 : day;
        const std::string time = s == 7 && still && day > 3500
                                     ? back
                                     : "2001-01-01 " + std::to_string(10 + at / 500) + ":" +
                                           std::to_string(10 + at / 10 % 50) + ":" +
                                           std::to_string(10 + at % 10);
        const double median = 40 + s % 7 + 3 * std::sin(day * 0.1 + s);
        table += time + ",S" + std::to_string(s) + "," + std::to_string(median + 1) + "," +
                 std::to_string(median - 1) + "\n";
      }
      // Late, a row of S7 earlier than the one before it.
      if (day == 3500) table += back + ",S7,41,39\n";
    }
    ASSERT_GT(table.size(), 3 * BlockReader::ThreadsBlockSize);
    ReadOptions options;
    options.columns.symbol = "sym";
    std::vector<std::string> messages;
    for (const unsigned jobs : {1U, 3U, 8U}) {
      BlockReader reader(TextInput::FromText(table), "input", options, false, jobs);
      SymbolBook book(reader.layout(), Everything(), false, jobs);
      reader.LookUpSymbols(book.index(), book.shards());
      StringSink csv;
      try {
        WriteEveryBlock(reader, book, jobs, csv);
        book.Finish();
        messages.push_back("no error");
      } catch (const DataError& e) {
        messages.push_back(e.what());
      }
    }
    const std::string before = still ? "2001-01-01 10:10:10" : "2001-01-01 17:10:10";
    EXPECT_EQ(
        messages[0],
        std::string("input, symbol 'S7': the time stamps ") +
            (still ? "decrease ('" : "are out of order: '") + before +
            "' on line 140009, then '2000-12-31 10:00:00' on line 140042" +
            (still ? "), so the file is newest first: --newest-first measures "
                     "it oldest first"
                   : ": sort the rows by time, or --time-column none measures them in file order"));
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], messages[0]);
  }
}

}  // namespace
}  // namespace cycleperiod::cli
