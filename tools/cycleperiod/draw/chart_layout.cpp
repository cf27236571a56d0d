#include "draw/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace cycleperiod::cli {
namespace {

// The first `n` characters of a UTF-8 text.
std::string CutToChars(const std::string& text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == n)
      return text.substr(0, i);
  }
  return text;
}

// A text cut at spaces into lines of at most `width` pixels (a word
// longer than that on a line of its own).
std::vector<std::string> Wrap(const std::string& text, double width, double charWidth) {
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
    if (!lines.back().empty() && TextWidth(joined, charWidth) > width)
      lines.push_back(word);
    else
      lines.back() = joined;
    at = end + 1;
  }
  return lines;
}

// The legend's entries in rows above the panel, each row as wide as the
// picture allows, an entry wider than that wrapped at its spaces.
void LayOutLegend(Panel& panel, double left, double right, const ChartMetrics& metrics) {
  if (!panel.note.empty())
    panel.legend.push_back({"\u25B2\u25BC " + panel.note, "", LegendEntry::Swatch::None});
  const double swatch = 24, gap = 20;
  double x = left;
  int row = 0;
  for (LegendEntry& entry : panel.legend) {
    const double lead = entry.swatch == LegendEntry::Swatch::None ? 0 : swatch;
    const double width = lead + TextWidth(entry.name, metrics.charWidth);
    if (x > left && x + width > right) {
      ++row;
      x = left;
    }
    entry.row = row;
    entry.x = x;
    entry.lines = Wrap(entry.name, right - x - lead, metrics.charWidth);
    row += static_cast<int>(entry.lines.size()) - 1;
    double widest = 0;
    for (const std::string& line : entry.lines)
      widest = std::max(widest, TextWidth(line, metrics.charWidth));
    x += lead + widest + gap;
  }
  panel.legendRows = row + 1;
}

// Every other tick dropped until the labels of a low panel are `least`
// pixels apart, so that they never overlap.
void SpaceTicks(Panel& panel, double least) {
  const auto crowded = [&] {
    for (std::size_t i = 1; i < panel.ticks.size(); ++i) {
      if (std::fabs(panel.Y(panel.ticks[i].value) - panel.Y(panel.ticks[i - 1].value)) < least)
        return true;
    }
    return false;
  };
  while (panel.ticks.size() > 1 && crowded()) {
    std::vector<ValueTick> kept;
    for (std::size_t i = 0; i < panel.ticks.size(); i += 2) kept.push_back(panel.ticks[i]);
    panel.ticks = std::move(kept);
  }
}

// The title and subtitle start above the plot, or at the picture's left
// edge where that leaves them too little room, and shrink to fit: the title
// down to 10 pixels, and past that it is cut with an ellipsis (a bold
// character of the title is about 0.7 of its size, one of the subtitle 0.6).
void FitTitle(ChartModel& chart) {
  const ChartMetrics& metrics = chart.style.metrics;
  const double chars = TextWidth(chart.title, 1), subtitleChars = TextWidth(chart.subtitle, 1);
  const auto fits = [&](double x) {
    return 0.7 * metrics.titleFontSize * chars <= chart.width - x - 6 &&
           0.6 * metrics.fontSize * subtitleChars <= chart.width - x - 6;
  };
  chart.titleX = fits(chart.left) ? chart.left : 8;
  const double room = chart.width - chart.titleX - 6;
  chart.titleFontSize =
      std::clamp(room / (0.7 * std::max(1.0, chars)), 10.0, metrics.titleFontSize);
  chart.subtitleFontSize =
      std::clamp(room / (0.6 * std::max(1.0, subtitleChars)), 8.0, metrics.fontSize);
  // Too long even at the least size: cut, with an ellipsis.
  const auto most = static_cast<std::size_t>(room / (0.7 * chart.titleFontSize));
  if (chars > static_cast<double>(most)) chart.title = CutToChars(chart.title, most - 1) + "\u2026";
}

}  // namespace

double TextWidth(const std::string& text, double charWidth) {
  std::size_t chars = 0;
  for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return charWidth * static_cast<double>(chars);
}

void LayOut(ChartModel& chart, const ChartOptions& options) {
  const ChartMetrics& metrics = chart.style.metrics;
  std::size_t widest = 0;
  double widestTag = 0;
  for (const Panel& panel : chart.panels) {
    for (const ValueTick& tick : panel.ticks) widest = std::max(widest, tick.label.size());
    for (const LastValue& tag : panel.lastValues) {
      widestTag = std::max(widestTag, TextWidth(tag.label, metrics.charWidth));
      for (const std::string& note : tag.notes)
        widestTag = std::max(widestTag, TextWidth(note, metrics.charWidth));
    }
  }
  chart.left = std::max(metrics.minLeft, 12 + metrics.charWidth * static_cast<double>(widest));
  chart.right = std::max(metrics.right, widestTag + 14);
  chart.plotWidth = options.width - chart.left - chart.right;
  FitTitle(chart);
  double extra = 0, shares = 0;
  for (Panel& panel : chart.panels) {
    LayOutLegend(panel, chart.left, options.width - 6, metrics);
    extra += (panel.legendRows - 1) * metrics.legendRowHeight;
    shares += panel.height;
  }
  // At a height asked for, the legends' further rows come out of the panels,
  // down to half their least height; the picture grows only past that.
  double top = metrics.titleHeight;
  for (Panel& panel : chart.panels) {
    if (options.height > 0 && extra > 0)
      panel.height =
          std::max(metrics.minPanelHeight / 2, panel.height - extra * panel.height / shares);
    SpaceTicks(panel, metrics.fontSize + 2);
    top += metrics.panelGap + (panel.legendRows - 1) * metrics.legendRowHeight;
    panel.top = top;
    top += panel.height;
  }
  chart.timeLabelY = top + 20;
  chart.height = options.height > 0 ? std::max(options.height, top + metrics.axisHeight)
                                    : top + metrics.axisHeight;
}

}  // namespace cycleperiod::cli
