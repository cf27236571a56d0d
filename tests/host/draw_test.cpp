// Drawing: any bytes give well-formed XML, and any finite prices give a
// finite chart with readable, uncut labels, quickly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "draw/chart_model.h"
#include "draw/svg_renderer.h"
#include "draw/xml_text.h"
#include "measure/measure.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

// The expected texts show the rules case by case: markup characters become entities, each byte of
// an ill-formed sequence becomes one replacement character (four bytes past the limit give four),
// and control characters other than tab and newline are dropped along with the two noncharacters.
TEST(XmlText, KeepsValidUtf8AndReplacesOrDropsTheRest) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"a<b&\"c\">", "a&lt;b&amp;&quot;c&quot;&gt;"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88"},
      {"caf\xE9", "caf" + bad},                          // Latin-1
      {"\xC0\xAF", bad + bad},                           // overlong
      {"\xED\xA0\x80", bad + bad + bad},                 // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},       // past U+10FFFF
      {"\xE2\x82", bad + bad},                           // cut short
      {std::string("a\0b\x01\x1F\tc\n", 8), "ab\tc\n"},  // controls dropped
      {"\xEF\xBF\xBE\xEF\xBF\xBFz", "z"},                // U+FFFE, U+FFFF dropped
  };
  // Streaming c.bytes after the check names the failing case in the message, its raw bytes as they
  // are.
  for (const Case& c : cases) EXPECT_EQ(XmlText(c.bytes), c.text) << c.bytes;
}

// The chart of 60 bars at `level`, `spread` apart, with all ten series.
std::string DrawFlat(double level, double spread, const std::string& time = "") {
  // The table is filled column by column; every bar gets a high and a low, and a time only when
  // one is given.
  PriceTable table;
  for (int l = 0; l < 60; ++l) {
    // The high swings between level and level + 2 * spread, a sine of period about 12.6 bars (2π /
    // 0.5), while the low stays at level; with spread 0 every bar is flat, high equal to low.
    table.high.push_back(static_cast<float>(level + spread * (1 + std::sin(l * 0.5))));
    table.low.push_back(static_cast<float>(level));
    // Each bar gets the same time text; timeEnds holds running end offsets into timeText, so a
    // time "ab" gives ends 2, 4, 6 and so on.
    if (!time.empty()) {
      table.timeText += time;
      table.timeEnds.push_back(table.timeText.size());
    }
  }
  // The same bytes become the time column's name and part of the title, so hostile text reaches
  // every place text is drawn.
  if (!time.empty()) table.timeName = time;
  std::vector<const SeriesInfo*> all;
  for (const SeriesInfo& info : AllSeries) all.push_back(&info);
  // Measuring all series makes the chart build every panel it can draw.
  const Measurement m = Measure(table, all);
  const ChartModel chart = BuildChart(table, m, "Chart of " + time);
  // Every panel: ticks inside its range, distinct labels that read back to
  // their value within half a step.
  for (const Panel& panel : chart.panels) {
    // In the flat cases every price is equal, so a panel's range must reach beyond the data for lo
    // < hi to hold.
    EXPECT_TRUE(std::isfinite(panel.lo) && std::isfinite(panel.hi) && panel.lo < panel.hi);
    EXPECT_FALSE(panel.ticks.empty()) << level;
    std::set<std::string> labels;
    for (const ValueTick& tick : panel.ticks) {
      EXPECT_GE(tick.value, panel.lo);
      EXPECT_LE(tick.value, panel.hi);
      // set::insert gives false in second for a label already seen, which catches two ticks
      // printed as the same text.
      EXPECT_TRUE(labels.insert(tick.label).second) << tick.label;
      // The step is taken from the first two ticks; with a single tick it is 1, so the label must
      // read within 0.5.
      const double step = panel.ticks.size() > 1 ? panel.ticks[1].value - panel.ticks[0].value : 1;
      // strtod reads the label back: with ticks at 100 and 102 the step is 2, so each label must
      // read within 1 of its tick.
      EXPECT_NEAR(std::strtod(tick.label.c_str(), nullptr), tick.value, step / 2) << tick.label;
    }
  }
  // Rendering comes after the checks, so the caller's text checks look at the chart just checked.
  return RenderSvg(chart);
}

// xmllint judges the document, where the test machine has it.
void ExpectWellFormed(const std::string& svg, const std::string& name) {
  // `command -v` exits nonzero when xmllint is not found, and the check then passes without
  // judging the document.
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return;
  // Each call writes its own file, named by `name`, so the cases do not overwrite one another.
  const fs::path file = fs::path(CYCLEPERIOD_TEST_WORK_DIR) / (name + ".svg");
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << svg;
  // With --noout, xmllint only parses, and its exit status is 0 for a well-formed document; the
  // path is single-quoted for the shell.
  EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << name;
}

// The levels run from zero and negatives up to the float maximum and down to 1e-40, below the
// smallest normal float; some spreads are as wide as the level itself.
TEST(Chart, FiniteAndLabelledForAnyFinitePrices) {
  struct Case {
    double level, spread;
  };
  const Case cases[] = {
      {100, 2},     {100, 0},       {0, 0},      {-5, 0},      {2.25e15, 0},
      {3e15, 0},    {4.5e15, 0},    {1e16, 0},   {1e16, 1e12}, {1e20, 0},
      {1e30, 1e28}, {1e38, 0},      {3.4e38, 0}, {-3.4e38, 0}, {-1.7e38, 3.4e38},
      {1e-30, 0},   {1e-30, 1e-32}, {1e-40, 0},
  };
  for (const Case& c : cases) {
    const std::string svg = DrawFlat(c.level, c.spread);
    // A non-finite value printed by the usual formatting shows as "nan" or "inf", so neither text
    // may appear anywhere in the SVG.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.level;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.level;
    // The size bound fails a chart whose ticks or labels grow without end on a huge range.
    EXPECT_LT(svg.size(), 2'000'000U) << c.level;
    // `&c - cases` is the index of the case, giving the files flat-0, flat-1 and so on.
    ExpectWellFormed(svg, "flat-" + std::to_string(&c - cases));
  }
}

TEST(Chart, WellFormedWhateverBytesTheTextsHold) {
  // The texts hold a Latin-1 byte, NUL and controls beside markup, ill-formed UTF-8 and a
  // noncharacter, a CDATA end and a comment start, and well-formed UTF-8; the length 7 keeps the
  // string past its leading NUL.
  const std::string hostile[] = {"2024-01-02 caf\xE9", std::string("\0\x01<&>\"'", 7),
                                 "\xFF\xFE\xED\xA0\x80\xEF\xBF\xBE", "]]><!--",
                                 "\xC3\xA9t\xC3\xA9"};
  for (const std::string& text : hostile) {
    // Level 100 with spread 2 gives an ordinary chart, so only the text differs between cases.
    ExpectWellFormed(DrawFlat(100, 2, text), "hostile-" + std::to_string(&text - hostile));
  }
}

// A newest-first file is drawn oldest first: the same picture as the file
// in time order.
TEST(Chart, NewestFirstIsDrawnAsTheFileInTimeOrder) {
  PriceTable forward, backward;
  for (PriceTable* table : {&forward, &backward}) {
    table->timeName = "date";
    table->newestFirst = table == &backward;
    for (int k = 0; k < 400; ++k) {
      const int day = table->newestFirst ? 399 - k : k;
      const double median = 50 + 5 * std::sin(day * 0.3);
      table->high.push_back(static_cast<float>(median + 1));
      table->low.push_back(static_cast<float>(median - 1));
      table->timeText += "2020-" + std::string(day / 30 < 9 ? "0" : "") +
                         std::to_string(day / 30 % 12 + 1) + "-" + std::to_string(10 + day % 28);
      table->timeEnds.push_back(table->timeText.size());
    }
  }
  const std::vector<const SeriesInfo*> wanted = {&AllSeries[0], &AllSeries[3]};
  const std::string a = RenderSvg(BuildChart(forward, Measure(forward, wanted), "t"));
  const std::string b = RenderSvg(BuildChart(backward, Measure(backward, wanted), "t"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("2020-01-10 to "), std::string::npos);
}

}  // namespace
}  // namespace cycleperiod::cli
