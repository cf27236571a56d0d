#include "draw/svg_renderer.h"

#include <algorithm>
#include <cstdio>

#include "draw/chart_layout.h"
#include "draw/xml_text.h"

namespace cycleperiod::cli {
namespace {

// A coordinate with one decimal. Points far outside the picture (a spike
// beyond a panel's range) are clamped well outside it: the clip hides them
// either way, and the text stays short.
std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", std::clamp(v, -1e7, 1e7));
  return buffer;
}

// The period's line where the cycle is not to be trusted.
constexpr const char* FadedStroke = " stroke-dasharray=\"4 3\" stroke-opacity=\"0.55\"";

class SvgWriter {
 public:
  explicit SvgWriter(const ChartModel& chart)
      : chart_(chart), colors_(chart.style.palette), metrics_(chart.style.metrics) {}

  std::string Render() {
    const std::string w = Number(chart_.width), h = Number(chart_.height);
    svg_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
            "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" + chart_.style.fontFamily +
            "\" font-size=\"" + Number(metrics_.fontSize) + "\">\n";
    svg_ +=
        "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(colors_.background) + "\"/>\n";
    svg_ += "<text x=\"" + Number(chart_.titleX) + "\" y=\"26\" font-size=\"" +
            Number(chart_.titleFontSize) + "\" font-weight=\"bold\" fill=\"" + colors_.text +
            "\">" + XmlText(chart_.title) + "</text>\n";
    svg_ += "<text x=\"" + Number(chart_.titleX) + "\" y=\"46\" font-size=\"" +
            Number(chart_.subtitleFontSize) + "\" fill=\"" + colors_.mutedText + "\">" +
            XmlText(chart_.subtitle) + "</text>\n";
    for (std::size_t i = 0; i < chart_.panels.size(); ++i) DrawPanel(chart_.panels[i], i);
    for (const TimeTick& tick : chart_.timeTicks) {
      svg_ += "<text x=\"" + Number(chart_.XOfBar(tick.bar)) + "\" y=\"" +
              Number(chart_.timeLabelY) + "\" text-anchor=\"middle\" fill=\"" + colors_.axisText +
              "\">" + XmlText(tick.label) + "</text>\n";
    }
    return std::move(svg_ += "</svg>\n");
  }

 private:
  void DrawPanel(const Panel& panel, std::size_t id) {
    Legend(panel);
    const std::string left = Number(chart_.left), right = Number(chart_.left + chart_.plotWidth);
    const std::string top = Number(panel.top), bottom = Number(panel.top + panel.height);
    const std::string width = Number(chart_.plotWidth), height = Number(panel.height);
    const std::string clip = "p" + std::to_string(id);
    svg_ += "<clipPath id=\"" + clip + "\"><rect x=\"" + left + "\" y=\"" + top + "\" width=\"" +
            width + "\" height=\"" + height + "\"/></clipPath>\n";
    svg_ += "<rect x=\"" + left + "\" y=\"" + top + "\" width=\"" + width + "\" height=\"" +
            height + "\" fill=\"" + colors_.plot + "\" stroke=\"" + colors_.frame + "\"/>\n";
    // The spans under the grid, which stays in sight across them.
    Shade(chart_.warmUp, panel, colors_.warmUp);
    Shade(chart_.settling, panel, colors_.settling);
    if (panel.untrustedShaded) ShadeAll(chart_.trust->untrusted, panel, colors_.untrusted);
    for (const ValueTick& tick : panel.ticks) {
      const std::string y = Number(panel.Y(tick.value));
      svg_ += "<line x1=\"" + left + "\" x2=\"" + right + "\" y1=\"" + y + "\" y2=\"" + y +
              "\" stroke=\"" + colors_.grid + "\"/>\n";
      svg_ += "<text x=\"" + Number(chart_.left - 6) + "\" y=\"" + y +
              "\" dy=\"4\" text-anchor=\"end\" fill=\"" + colors_.axisText + "\">" +
              XmlText(tick.label) + "</text>\n";
    }
    for (const TimeTick& tick : chart_.timeTicks) {
      const std::string x = Number(chart_.XOfBar(tick.bar));
      svg_ += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + top + "\" y2=\"" + bottom +
              "\" stroke=\"" + colors_.grid + "\"/>\n";
    }
    svg_ += "<g clip-path=\"url(#" + clip + ")\">\n";
    for (const LevelLine& level : panel.levels) DrawLevel(level, panel);
    for (const Band& band : panel.bands) DrawBand(band, panel);
    for (const Line& line : panel.lines) DrawLine(line, panel);
    DrawCandles(panel);
    svg_ += "</g>\n";
    MarkClipped(panel);
    for (const LastValue& last : panel.lastValues) Tag(last, panel);
  }

  // Runs of bars shaded across the panel, merged where less than a pixel
  // apart: a long series gets a rectangle per pixel column at most.
  void ShadeAll(const std::vector<Span>& spans, const Panel& panel, const char* color) {
    double x0 = 0, x1 = -1;
    const auto flush = [&] {
      if (x1 > x0)
        svg_ += "<rect x=\"" + Number(x0) + "\" y=\"" + Number(panel.top) + "\" width=\"" +
                Number(x1 - x0) + "\" height=\"" + Number(panel.height) + "\" fill=\"" + color +
                "\"/>\n";
    };
    for (const Span& span : spans) {
      const double a = chart_.XOfBar(span.begin) - chart_.BarWidth() / 2;
      const double b = chart_.XOfBar(span.end - 1) + chart_.BarWidth() / 2;
      if (a - x1 < 1) {
        x1 = std::max(x1, b);
        continue;
      }
      flush();
      x0 = a;
      x1 = std::max(b, a + 1);
    }
    flush();
  }

  // A level across the panel, labelled at its left end.
  void DrawLevel(const LevelLine& level, const Panel& panel) {
    if (!(level.value >= panel.lo && level.value <= panel.hi)) return;
    const std::string y = Number(panel.Y(level.value));
    svg_ += "<line x1=\"" + Number(chart_.left) + "\" x2=\"" +
            Number(chart_.left + chart_.plotWidth) + "\" y1=\"" + y + "\" y2=\"" + y +
            "\" stroke=\"" + level.color + "\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>\n";
    // Above the line, on a halo of the plot's colour that keeps it legible
    // over the series; below it where the plot has no room above, and left
    // out where it has room on neither side (a panel at its least height).
    const double at = panel.Y(level.value), size = metrics_.fontSize;
    std::string dy = "-4";
    if (at - 4 - size < panel.top) {
      if (at + 4 + 1.25 * size > panel.top + panel.height) return;
      dy = Number(4 + size);
    }
    svg_ += "<text x=\"" + Number(chart_.left + 6) + "\" y=\"" + y + "\" dy=\"" + dy +
            "\" fill=\"" + level.color + "\" stroke=\"" + colors_.plot +
            "\" stroke-width=\"3\" paint-order=\"stroke\">" + XmlText(level.label) + "</text>\n";
  }

  // The newest value in a box of its colour at the panel's right edge, what
  // qualifies it in a pale box below; the boxes fit their texts.
  void Tag(const LastValue& last, const Panel& panel) {
    const double y = std::clamp(panel.Y(last.value), panel.top, panel.top + panel.height);
    const double x = chart_.left + chart_.plotWidth + 2;
    const auto widthOf = [&](const std::string& text) {
      return std::min(chart_.right - 4, 8 + TextWidth(text, metrics_.charWidth));
    };
    const auto box = [&](const std::string& text, double top, const char* fill, const char* ink,
                         const std::string& stroke) {
      const double width = widthOf(text);
      svg_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(top) + "\" width=\"" + Number(width) +
              "\" height=\"16\" rx=\"2\" fill=\"" + fill + "\"" +
              (stroke.empty() ? "" : " stroke=\"" + stroke + "\"") + "/>\n";
      svg_ += "<text x=\"" + Number(x + 4) + "\" y=\"" + Number(top + 8) +
              "\" dy=\"4\" font-size=\"11\" fill=\"" + ink + "\">" + XmlText(text) + "</text>\n";
    };
    box(last.label, y - 8, last.color.c_str(), colors_.background, "");
    // Below the tag, or above it where they would leave the panel.
    const double notes = 17 * static_cast<double>(last.notes.size());
    double top = y + 9 + notes <= panel.top + panel.height + 4 ? y + 9 : y - 9 - notes;
    for (const std::string& note : last.notes) {
      box(note, top, colors_.background, colors_.text, last.color);
      top += 17;
    }
  }

  // A run of bars shaded across the panel.
  void Shade(const Span& span, const Panel& panel, const std::string& color) {
    if (span.empty()) return;
    const double x0 = chart_.XOfBar(span.begin) - chart_.BarWidth() / 2;
    const double x1 = chart_.XOfBar(span.end - 1) + chart_.BarWidth() / 2;
    svg_ += "<rect x=\"" + Number(x0) + "\" y=\"" + Number(panel.top) + "\" width=\"" +
            Number(x1 - x0) + "\" height=\"" + Number(panel.height) + "\" fill=\"" + color +
            "\"/>\n";
  }

  // A wick from low to high, a body from open to close.
  void DrawCandles(const Panel& panel) {
    const double body = std::max(1.0, chart_.BarWidth() * 0.6);
    for (const Candle& c : panel.candles) {
      const std::string x = Number(chart_.XOfBar(c.bar));
      const char* color = c.close >= c.open ? colors_.rising : colors_.falling;
      svg_ += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Number(panel.Y(c.high)) +
              "\" y2=\"" + Number(panel.Y(c.low)) + "\" stroke=\"" + color + "\"/>\n";
      const double top = panel.Y(std::max(c.open, c.close));
      const double height = std::max(1.0, panel.Y(std::min(c.open, c.close)) - top);
      // Rising bodies hollow, falling ones filled: told apart without colour.
      const std::string fill = c.close >= c.open ? colors_.plot : color;
      svg_ += "<rect x=\"" + Number(chart_.XOfBar(c.bar) - body / 2) + "\" y=\"" + Number(top) +
              "\" width=\"" + Number(body) + "\" height=\"" + Number(height) + "\" fill=\"" + fill +
              "\" stroke=\"" + color + "\" stroke-width=\"1\"/>\n";
    }
  }

  // A small triangle at the edge over each column with values past the
  // range, at most one every few pixels.
  void MarkClipped(const Panel& panel) {
    const auto marks = [&](const std::vector<std::size_t>& columns, bool top) {
      const double edge = top ? panel.top : panel.top + panel.height;
      const double tip = top ? 1 : -1;
      double last = -1e9;
      for (const std::size_t c : columns) {
        const double x = chart_.X(c);
        if (x - last < 6) continue;
        last = x;
        svg_ += "<path d=\"M" + Number(x) + "," + Number(edge) + "l-3.5," + Number(6 * tip) +
                "h7z\" fill=\"" + colors_.clip + "\"/>\n";
      }
    };
    marks(panel.above, true);
    marks(panel.below, false);
  }

  void DrawLine(const Line& line, const Panel& panel) {
    std::string d;
    bool open = false;
    for (std::size_t c = 0; c < line.columns.size(); ++c) {
      const Column& column = line.columns[c];
      if (!column.drawn()) {
        open = false;
        continue;
      }
      const std::string x = Number(chart_.X(c));
      d += (open ? "L" : "M") + x + "," + Number(panel.Y(column.min));
      if (column.max > column.min) d += "L" + x + "," + Number(panel.Y(column.max));
      open = true;
    }
    svg_ += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + line.color + "\" stroke-width=\"" +
            Number(metrics_.lineWidth) + "\" stroke-linejoin=\"round\"" +
            (line.faded ? FadedStroke : "") + "/>\n";
  }

  // One polygon per unbroken run of columns.
  void DrawBand(const Band& band, const Panel& panel) {
    const auto drawn = [&](std::size_t c) {
      return band.upper[c].drawn() && band.lower[c].drawn();
    };
    std::size_t c = 0;
    while (c < band.upper.size()) {
      if (!drawn(c)) {
        ++c;
        continue;
      }
      std::size_t end = c;
      while (end < band.upper.size() && drawn(end)) ++end;
      std::string points;
      for (std::size_t k = c; k < end; ++k)
        points += Number(chart_.X(k)) + "," + Number(panel.Y(band.upper[k].max)) + " ";
      for (std::size_t k = end; k-- > c;)
        points += Number(chart_.X(k)) + "," + Number(panel.Y(band.lower[k].min)) + " ";
      svg_ += "<polygon points=\"" + points + "\" fill=\"" + band.color + "\" stroke=\"" +
              band.color + "\"/>\n";
      c = end;
    }
  }

  // The legend above a panel: a swatch and a name per entry, in the rows
  // the model laid out.
  void Legend(const Panel& panel) {
    for (const LegendEntry& entry : panel.legend) {
      const double x = entry.x;
      const double base =
          panel.top - 8 - (panel.legendRows - 1 - entry.row) * metrics_.legendRowHeight;
      double text = x + 24;
      switch (entry.swatch) {
        case LegendEntry::Swatch::Band:
        case LegendEntry::Swatch::Hollow:
          svg_ += "<rect x=\"" + Number(x + 0.5) + "\" y=\"" + Number(base - 8) +
                  "\" width=\"17\" height=\"10\" fill=\"" +
                  (entry.swatch == LegendEntry::Swatch::Band ? entry.color : colors_.background) +
                  "\" stroke=\"" + entry.color + "\"/>\n";
          break;
        case LegendEntry::Swatch::Line:
        case LegendEntry::Swatch::Dashed:
          svg_ += "<line x1=\"" + Number(x) + "\" x2=\"" + Number(x + 18) + "\" y1=\"" +
                  Number(base - 3) + "\" y2=\"" + Number(base - 3) + "\" stroke=\"" + entry.color +
                  "\" stroke-width=\"2\"" +
                  (entry.swatch == LegendEntry::Swatch::Dashed ? FadedStroke : "") + "/>\n";
          break;
        case LegendEntry::Swatch::None:
          text = x;
          break;
      }
      const char* ink = entry.swatch == LegendEntry::Swatch::None ? colors_.clip : colors_.text;
      for (std::size_t i = 0; i < entry.lines.size(); ++i) {
        svg_ += "<text x=\"" + Number(text) + "\" y=\"" +
                Number(base + static_cast<double>(i) * metrics_.legendRowHeight) + "\" fill=\"" +
                ink + "\">" + XmlText(entry.lines[i]) + "</text>\n";
      }
    }
  }

  const ChartModel& chart_;
  const ChartPalette& colors_;
  const ChartMetrics& metrics_;
  std::string svg_;
};

}  // namespace

std::string RenderSvg(const ChartModel& chart) { return SvgWriter(chart).Render(); }

}  // namespace cycleperiod::cli
