// The one style of every chart, static or interactive: its colours and its
// sizes. The chart model carries it; the SVG (and so the PNG) draws with it,
// and the page receives it in its data.
#pragma once

#include <array>

namespace cycleperiod::cli {

struct ChartPalette {
  const char* background = "#ffffff";
  const char* plot = "#fafafa";  // inside a panel
  const char* frame = "#bbbbbb";
  const char* grid = "#e4e4e4";
  const char* text = "#222222";
  const char* axisText = "#444444";
  const char* mutedText = "#555555";
  const char* band = "#c9d6e8";  // the high-low range
  const char* median = "#1f3b63";
  const char* rising = "#2e7d32";     // drawn hollow
  const char* falling = "#c62828";    // drawn filled
  const char* warmUp = "#ececec";     // bars without a value
  const char* settling = "#fbeccb";   // no cycle measured yet
  const char* untrusted = "#e4e0f3";  // the signal-to-noise figure under the threshold
  const char* threshold = "#000000";  // its line on the signal-to-noise panel: no series' colour
  const char* clip = "#b03030";       // marks of values past a panel's range
  // One per series, by its code (SmoothPeriod first), whichever panel
  // it is drawn in.
  // No two closer than 60 in some channel, and none within 100 of the
  // threshold's black.
  std::array<const char*, 10> series = {"#c0392b", "#1f77b4", "#2ca02c", "#8e44ad", "#e69f00",
                                        "#6d4c41", "#909090", "#808000", "#000080", "#d63384"};
  const char* SeriesColor(int selector) const {
    return series[static_cast<std::size_t>(selector - 1) % series.size()];
  }
};

struct ChartMetrics {
  double minLeft = 72;   // the least left margin, for the value labels
  double right = 70;     // the least room for the last values' tags
  double charWidth = 7;  // of a 12-pixel label, roughly (DejaVu Sans: 6.9 on average)
  double legendRowHeight = 16;
  double titleHeight = 58;
  double pricePanelHeight = 300;
  double seriesPanelHeight = 150;
  double minPanelHeight = 40;
  double panelGap = 34;
  double axisHeight = 34;
  double candlePixels = 3;      // the least width of a bar drawn as a candlestick
  double timeLabelPixels = 90;  // the room of one time label
  double valueTickPixels = 40;  // the room of one value label
  double fontSize = 12;
  double titleFontSize = 18;
  double lineWidth = 1.2;
};

struct ChartStyle {
  ChartPalette palette;
  ChartMetrics metrics;
  const char* fontFamily = "DejaVu Sans, Helvetica, Arial, sans-serif";
};

}  // namespace cycleperiod::cli
