/*
 * Turns a chart model into one HTML page by serializing it to JSON and pasting that, with the
 * embedded stylesheets and scripts, into the template's {{NAME}} places. ModelJson builds the
 * document top-down, calling PanelJson for each panel, StyleJson for colours and metrics, and
 * MarksJson for time marks. Those rely on JsonNumber, JsonString and Base64Floats for single
 * values. Every string value goes through JsonString, which escapes quotes, backslashes, control
 * bytes and the characters <, > and &. Series data goes out as base64 text rather than number
 * lists, and times and mark labels each go out as one newline-joined string.
 */
#include "draw/html_renderer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "draw/web_assets.h"
#include "draw/xml_text.h"

namespace cycleperiod::cli {
namespace {

// The shortest text that reads back as the same double.
std::string JsonNumber(double v) {
  // Infinities and NaN have no JSON form, so they become null.
  if (!std::isfinite(v)) return "null";
  // Whole numbers under 1e15 in size print as integers without an exponent, e.g. 250.0 gives
  // "250"; larger ones take the %g path, which keeps the cast to long long far from its limit.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buffer[32];
  // Tries 1 to 17 significant digits and stops at the first that parses back exactly: 0.1 stops at
  // one digit, while 1.0/3 needs 16. Seventeen digits always round-trip a double, so the buffer
  // always ends up filled.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

// The floats as little-endian bytes in base64, as the page decodes them.
std::string Base64Floats(const std::vector<float>& values) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  bytes.reserve(values.size() * 4);
  for (const float v : values) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Bytes are taken low byte first by shifting, so the order is little-endian whatever the
    // host's own byte order.
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
  }
  std::string out;
  // Every 3 bytes become 4 characters, rounding up: one float (4 bytes) gives 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  // A last group of 1 or 2 bytes is zero-filled and padded with '=': for a single float the second
  // group holds only byte 3, giving two data characters and "==".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += Digits[(group >> 18) & 63];
    out += Digits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? Digits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? Digits[group & 63] : '=';
  }
  return out;
}

// Track::Role::Line, and any value outside the listed cases, maps to "line".
const char* RoleName(Track::Role role) {
  switch (role) {
    case Track::Role::Upper:
      return "upper";
    case Track::Role::Lower:
      return "lower";
    case Track::Role::Hidden:
      return "hidden";
    case Track::Role::Line:
      break;
  }
  return "line";
}

std::string SpanJson(const Span& span) {
  if (span.empty()) return "null";
  return "[" + std::to_string(span.begin) + "," + std::to_string(span.end) + "]";
}

// Line and None both map to "line", but LegendJson drops None entries before calling this.
const char* SwatchName(LegendEntry::Swatch swatch) {
  switch (swatch) {
    case LegendEntry::Swatch::Dashed:
      return "dashed";
    case LegendEntry::Swatch::Band:
      return "band";
    case LegendEntry::Swatch::Hollow:
      return "hollow";
    case LegendEntry::Swatch::Line:
    case LegendEntry::Swatch::None:
      break;
  }
  return "line";
}

// The entries with a swatch (the page shows the note on its own).
std::string LegendJson(const std::vector<LegendEntry>& legend) {
  std::string json;
  for (const LegendEntry& e : legend) {
    // The comma goes before every kept entry but the first, so skipped entries leave no empty
    // slots.
    if (e.swatch == LegendEntry::Swatch::None) continue;
    json += std::string(json.empty() ? "" : ",") + "{\"name\":" + JsonString(e.name) +
            ",\"color\":" + JsonString(e.color) + ",\"swatch\":\"" + SwatchName(e.swatch) + "\"}";
  }
  return "[" + json + "]";
}

std::string PanelJson(const Panel& panel) {
  // Builds one panel's object; note and candleLegend are added only when non-empty, and every
  // other key is always present.
  std::string json = "{\"title\":" + JsonString(panel.title);
  json += ",\"kind\":\"";
  json += panel.kind == Panel::Kind::Price ? "price" : "series";
  // The height goes out rounded to whole pixels, e.g. 187.6 becomes 188.
  json += "\",\"height\":" + JsonNumber(std::round(panel.height));
  json += ",\"range\":[" + JsonNumber(panel.lo) + "," + JsonNumber(panel.hi) + "]";
  // The value axis of the whole range, as in the picture.
  json += ",\"ticks\":[";
  // ticks and tickLabels are parallel arrays of equal length, built from the same ticks in the
  // same order.
  for (std::size_t i = 0; i < panel.ticks.size(); ++i)
    json += (i ? "," : "") + JsonNumber(panel.ticks[i].value);
  json += "],\"tickLabels\":[";
  for (std::size_t i = 0; i < panel.ticks.size(); ++i)
    json += (i ? "," : "") + JsonString(panel.ticks[i].label);
  json += "]";
  // The note is prefixed with the two glyphs and the space in this literal.
  if (!panel.note.empty()) json += ",\"note\":" + JsonString("\u25B2\u25BC " + panel.note);
  json += ",\"legend\":" + LegendJson(panel.legend);
  if (!panel.candleLegend.empty()) json += ",\"candleLegend\":" + LegendJson(panel.candleLegend);
  json += ",\"decimals\":" + std::to_string(panel.decimals);
  json += ",\"log\":";
  json += panel.log ? "true" : "false";
  json += ",\"levels\":[";
  for (std::size_t i = 0; i < panel.levels.size(); ++i) {
    const LevelLine& l = panel.levels[i];
    json += std::string(i ? "," : "") + "{\"value\":" + JsonNumber(l.value) +
            ",\"label\":" + JsonString(l.label) + ",\"color\":" + JsonString(l.color) + "}";
  }
  json += "],\"lastValues\":[";
  for (std::size_t i = 0; i < panel.lastValues.size(); ++i) {
    const LastValue& l = panel.lastValues[i];
    std::string notes;
    for (const std::string& note : l.notes) notes += (notes.empty() ? "" : ",") + JsonString(note);
    json += std::string(i ? "," : "") + "{\"value\":" + JsonNumber(l.value) +
            ",\"label\":" + JsonString(l.label) + ",\"color\":" + JsonString(l.color) +
            ",\"notes\":[" + notes + "]}";
  }
  json += "],\"untrustedShaded\":";
  json += panel.untrustedShaded ? "true" : "false";
  json += ",\"period\":";
  json += panel.period ? "true" : "false";
  json += ",\"series\":[";
  for (std::size_t i = 0; i < panel.tracks.size(); ++i) {
    const Track& t = panel.tracks[i];
    json += (i ? ",{" : "{");
    // label repeats name; faded appears only when set; data holds the values as base64 of their
    // float bytes, 4 bytes per value.
    json += "\"name\":" + JsonString(t.name) + ",\"label\":" + JsonString(t.name) +
            ",\"color\":" + JsonString(t.color) + ",\"role\":\"" + RoleName(t.role) + "\"" +
            (t.faded ? ",\"faded\":true" : "") + ",\"data\":\"" + Base64Floats(t.values) + "\"}";
  }
  return json + "]}";
}

std::string StyleJson(const ChartStyle& style) {
  const ChartPalette& p = style.palette;
  const ChartMetrics& m = style.metrics;
  const std::pair<const char*, const char*> colors[] = {{"background", p.background},
                                                        {"plot", p.plot},
                                                        {"frame", p.frame},
                                                        {"grid", p.grid},
                                                        {"text", p.text},
                                                        {"axisText", p.axisText},
                                                        {"mutedText", p.mutedText},
                                                        {"band", p.band},
                                                        {"median", p.median},
                                                        {"rising", p.rising},
                                                        {"falling", p.falling},
                                                        {"warmUp", p.warmUp},
                                                        {"settling", p.settling},
                                                        {"untrusted", p.untrusted},
                                                        {"threshold", p.threshold},
                                                        {"clip", p.clip}};
  std::string json = "{\"palette\":{";
  // &entry == colors is true only for the first array element, which is how the commas are placed.
  for (const auto& entry : colors)
    json += std::string(&entry == colors ? "" : ",") + "\"" + entry.first +
            "\":" + JsonString(entry.second);
  json += "},\"metrics\":{\"timeLabelPixels\":" + JsonNumber(m.timeLabelPixels) +
          ",\"valueTickPixels\":" + JsonNumber(m.valueTickPixels) +
          ",\"candlePixels\":" + JsonNumber(m.candlePixels) +
          ",\"lineWidth\":" + JsonNumber(m.lineWidth) + ",\"right\":" + JsonNumber(m.right) +
          ",\"fontSize\":" + JsonNumber(m.fontSize) + "}";
  return json + ",\"fontFamily\":" + JsonString(style.fontFamily) + "}";
}

// The bars where a time unit changes, what changed there, their wall times
// (each from the one before) and their labels; how each unit is counted,
// and the month names.
std::string MarksJson(const ChartModel& chart) {
  // Builds four parallel lists with one entry per mark, then a [kind, size] pair per time unit,
  // the month names and the enum values of Week, Day and Year.
  std::string bars, changed, walls, labels;
  for (std::size_t i = 0; i < chart.marks.size(); ++i) {
    const TimeMark& m = chart.marks[i];
    bars += (i ? "," : "") + std::to_string(m.bar);
    changed += (i ? "," : "") + std::to_string(m.changed);
    // From the mark before: a few digits where bars are evenly spaced.
    walls += (i ? "," : "") + std::to_string(i ? m.wall - chart.marks[i - 1].wall : m.wall);
    // Labels are joined by newlines into one JSON string, not an array.
    labels += (i ? "\n" : "") + MarkLabel(m);
  }
  std::string counts, months;
  for (int u = 0; u < TimeUnits; ++u) {
    // One pair per unit in enum order, 0 to TimeUnits-1, with the kind given as its integer value.
    const UnitCount count = UnitCountOf(static_cast<TimeUnit>(u));
    counts += std::string(u ? "," : "") + "[" + std::to_string(static_cast<int>(count.kind)) + "," +
              std::to_string(count.size) + "]";
  }
  for (const char* month : MonthNames) months += (months.empty() ? "" : ",") + JsonString(month);
  return "{\"units\":" + std::to_string(TimeUnits) + ",\"count\":[" + counts + "]" +
         ",\"week\":" + std::to_string(static_cast<int>(TimeUnit::Week)) +
         ",\"day\":" + std::to_string(static_cast<int>(TimeUnit::Day)) +
         ",\"year\":" + std::to_string(static_cast<int>(TimeUnit::Year)) +
         ",\"tickRoom\":" + JsonNumber(TickRoom) + ",\"months\":[" + months + "],\"bar\":[" + bars +
         "],\"changed\":[" + changed + "],\"wallSteps\":[" + walls +
         "],\"label\":" + JsonString(labels) + "}";
}

// Keys that rest on optional state (time, barSeconds, untrustedReason, marks, untrusted) are left
// out when absent rather than sent as null.
std::string ModelJson(const ChartModel& chart) {
  std::string json = "{\"title\":" + JsonString(chart.title);
  json += ",\"subtitle\":" + JsonString(chart.subtitle);
  json += ",\"bars\":" + std::to_string(chart.bars);
  json += ",\"firstBar\":" + std::to_string(chart.firstRow);
  if (!chart.times.empty()) {
    // One line per bar: a line break inside a time would split it in two.
    std::string joined;
    for (std::size_t b = 0; b < chart.times.size(); ++b) {
      if (b > 0) joined += '\n';
      // A time such as "a\r\nb" becomes "a  b", so splitting the joined text on newlines gives
      // back exactly one entry per bar.
      for (const char c : chart.times[b]) joined += c == '\n' || c == '\r' ? ' ' : c;
    }
    json += ",\"time\":" + JsonString(joined);
  }
  json += ",\"warmUp\":" + SpanJson(chart.warmUp) + ",\"settling\":" + SpanJson(chart.settling);
  json += ",\"right\":" + JsonNumber(chart.right);
  if (chart.barSeconds) json += ",\"barSeconds\":" + JsonNumber(*chart.barSeconds);
  json += ",\"longestCycle\":" + JsonNumber(LongestCycle);
  if (chart.trust) json += ",\"untrustedReason\":" + JsonString(chart.trust->reason);
  json += ",\"candles\":";
  json += chart.candles ? "true" : "false";
  json += ",\"style\":" + StyleJson(chart.style);
  if (!chart.marks.empty()) json += ",\"marks\":" + MarksJson(chart);
  // The static chart's time ticks of every bar, which the page's own rule
  // gives too at the same count.
  std::string tickBars, tickLabels;
  for (const TimeTick& tick : chart.timeTicks) {
    tickBars += (tickBars.empty() ? "" : ",") + std::to_string(tick.bar);
    tickLabels += (tickLabels.empty() ? "" : ",") + JsonString(tick.label);
  }
  // wanted, the tick count asked for, is sent beside the bars and labels of the ticks actually
  // chosen.
  json += ",\"timeTicks\":{\"wanted\":" + std::to_string(chart.timeTicksWanted) + ",\"bar\":[" +
          tickBars + "],\"label\":[" + tickLabels + "]}";
  if (chart.trust) {
    // Flat [begin, end, begin, end, ...].
    std::string spans;
    // Spans 10..20 and 30..35 give [10,20,30,35].
    for (const Span& span : chart.trust->untrusted)
      spans +=
          (spans.empty() ? "" : ",") + std::to_string(span.begin) + "," + std::to_string(span.end);
    json += ",\"untrusted\":[" + spans + "]";
  }
  json += ",\"panels\":[";
  for (std::size_t i = 0; i < chart.panels.size(); ++i)
    json += (i ? "," : "") + PanelJson(chart.panels[i]);
  return json + "]}";
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  const std::string text = CleanText(bytes);
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string RenderHtml(const ChartModel& chart) {
  // Each {{NAME}} of the template is filled in one pass, so that nothing
  // filled in is taken for a place.
  const std::string title = XmlText(chart.title);
  const std::string data = ModelJson(chart);
  const std::pair<std::string_view, std::string_view> fills[] = {
      {"TITLE", title},        {"UPLOT_CSS", web::UplotCss},         {"PAGE_CSS", web::PageCss},
      {"DATA", data},          {"UPLOT_LICENSE", web::UplotLicense}, {"UPLOT_JS", web::UplotJs},
      {"PAGE_JS", web::PageJs}};
  const std::string_view source = web::Template;
  std::string page;
  page.reserve(source.size() + data.size() + web::UplotJs.size() + web::PageJs.size());
  std::size_t at = 0;
  // Looks for {{ and then for the next }} after it, and looks up the text between them in fills. A
  // {{ with no closing }} ends the scan, and the final append copies the rest verbatim.
  while (at < source.size()) {
    const std::size_t open = source.find("{{", at);
    const std::size_t close = open == std::string_view::npos ? open : source.find("}}", open);
    if (close == std::string_view::npos) break;
    page.append(source.substr(at, open - at));
    const std::string_view name = source.substr(open + 2, close - open - 2);
    bool filled = false;
    for (const auto& [key, text] : fills) {
      if (key == name) {
        page.append(text);
        filled = true;
      }
    }
    // An unknown name is copied back with its braces, e.g. {{OTHER}} stays as it is.
    if (!filled) page.append(source.substr(open, close + 2 - open));
    at = close + 2;
  }
  // Copies whatever follows the last place; at never passes the size, since each step moves it
  // just past a }} that was found.
  page.append(source.substr(std::min(at, source.size())));
  return page;
}

}  // namespace cycleperiod::cli
