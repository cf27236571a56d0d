// Measuring: every measured bar gets exactly what a plain call over the
// measured bars alone (oldest first) gives it; warm-up bars go by index;
// a library that could not get its memory is noticed.
#include "measure/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

// A library whose work memory could not be had leaves the result as it was.
void NoMemory(const float*, const float*, int32_t, int32_t, float*) {}

// A library that computes the no-value mark as a real value on bar 10.
void MarkOnBarTen(const float*, const float*, int32_t, int32_t count, float* result) {
  for (int32_t bar = 0; bar < count; ++bar) result[bar] = bar == 10 ? CYCLEPERIOD_NO_VALUE : 1.5F;
  for (int32_t bar = 0; bar < CYCLEPERIOD_WARM_UP_BARS && bar < count; ++bar)
    result[bar] = CYCLEPERIOD_NO_VALUE;
}

TEST(Measure, NoticesAFailedWorkMemoryRequest) {
  const PriceTable table = Cycle({}, false);
  try {
    Measure(table, Everything(), &NoMemory);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the library could not get the work memory for 90 bars");
  }
}

TEST(Measure, MarksTheWarmUpByIndexNotByValue) {
  const PriceTable table = Cycle({}, false);
  const Measurement m = Measure(table, {&AllSeries[1]}, &MarkOnBarTen);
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

}  // namespace
}  // namespace cycleperiod::cli
