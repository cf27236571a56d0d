#include "draw/svg_renderer.h"

#include <algorithm>
#include <cstdio>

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

class SvgWriter {
 public:
  explicit SvgWriter(const ChartModel& chart) : chart_(chart) {}

  std::string Render() {
    const std::string w = Number(chart_.width), h = Number(chart_.height);
    svg_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
            "\" viewBox=\"0 0 " + w + " " + h +
            "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
    svg_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg_ += "<text x=\"" + Number(chart_.left) +
            "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">" + XmlText(chart_.title) +
            "</text>\n";
    svg_ += "<text x=\"" + Number(chart_.left) + "\" y=\"46\" fill=\"#555\">" +
            XmlText(chart_.subtitle) + "</text>\n";
    for (std::size_t i = 0; i < chart_.panels.size(); ++i) DrawPanel(chart_.panels[i], i);
    for (const TimeTick& tick : chart_.timeTicks) {
      svg_ += "<text x=\"" + Number(chart_.XOfBar(tick.bar)) + "\" y=\"" +
              Number(chart_.timeLabelY) + "\" text-anchor=\"middle\" fill=\"#444\">" +
              XmlText(tick.label) + "</text>\n";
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
            height + "\" fill=\"#fafafa\" stroke=\"#bbb\"/>\n";
    for (const ValueTick& tick : panel.ticks) {
      const std::string y = Number(panel.Y(tick.value));
      svg_ += "<line x1=\"" + left + "\" x2=\"" + right + "\" y1=\"" + y + "\" y2=\"" + y +
              "\" stroke=\"#e4e4e4\"/>\n";
      svg_ += "<text x=\"" + Number(chart_.left - 6) + "\" y=\"" + y +
              "\" dy=\"4\" text-anchor=\"end\" fill=\"#444\">" + XmlText(tick.label) + "</text>\n";
    }
    for (const TimeTick& tick : chart_.timeTicks) {
      const std::string x = Number(chart_.XOfBar(tick.bar));
      svg_ += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + top + "\" y2=\"" + bottom +
              "\" stroke=\"#e4e4e4\"/>\n";
    }
    svg_ += "<g clip-path=\"url(#" + clip + ")\">\n";
    for (const Band& band : panel.bands) DrawBand(band, panel);
    for (const Line& line : panel.lines) DrawLine(line, panel);
    svg_ += "</g>\n";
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
    svg_ += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + line.color +
            "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>\n";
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

  // The legend above a panel: a swatch and a name per entry.
  void Legend(const Panel& panel) {
    double x = chart_.left;
    const double top = panel.top;
    for (const LegendEntry& entry : panel.legend) {
      if (entry.band) {
        svg_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(top - 16) +
                "\" width=\"18\" height=\"10\" fill=\"" + entry.color + "\"/>\n";
      } else {
        svg_ += "<line x1=\"" + Number(x) + "\" x2=\"" + Number(x + 18) + "\" y1=\"" +
                Number(top - 11) + "\" y2=\"" + Number(top - 11) + "\" stroke=\"" + entry.color +
                "\" stroke-width=\"2\"/>\n";
      }
      svg_ += "<text x=\"" + Number(x + 24) + "\" y=\"" + Number(top - 8) + "\" fill=\"#222\">" +
              XmlText(entry.name) + "</text>\n";
      x += 24 + 7.0 * static_cast<double>(entry.name.size()) + 24;
    }
  }

  const ChartModel& chart_;
  std::string svg_;
};

}  // namespace

std::string RenderSvg(const ChartModel& chart) { return SvgWriter(chart).Render(); }

}  // namespace cycleperiod::cli
