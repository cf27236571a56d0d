#include "read/columns.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "read/data_error.h"
#include "read/trim.h"

namespace cycleperiod::cli {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name without case and separators: "Date/Time" and "<DATE>" become
// "datetime" and "date".
std::string Key(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The usual names, by what they hold.
constexpr std::string_view DateNames[] = {"date", "day", "tradedate", "tradingday"};
constexpr std::string_view TimeOfDayNames[] = {"time", "timeutc", "gmttime", "utctime",
                                               "localtime"};
constexpr std::string_view StampNames[] = {"datetime", "timestamp", "datetimeutc", "unixtime",
                                           "epoch",    "dt",        "ts",          "timestamputc"};

template <std::size_t N>
bool OneOf(const std::string& key, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// The header's names, the first few of a long one, each cut short.
std::string ListColumns(const std::vector<std::string>& header) {
  constexpr std::size_t MostNames = 20;
  std::string list;
  for (std::size_t i = 0; i < header.size() && i < MostNames; ++i) {
    const std::string& name = header[i];
    list += (list.empty() ? "" : ", ") + (name.size() > MostQuotedBytes ? Quoted(name) : name);
  }
  if (header.size() > MostNames)
    list += " and " + std::to_string(header.size() - MostNames) + " more";
  return list;
}

std::string DelimiterName(char d) { return d == '\t' ? "tab" : std::string(1, d); }

// The column of that name, in any case; refused when none or several have it.
std::size_t FindOne(const std::vector<std::string>& header, const std::string& wanted,
                    const std::string& source, char delimiter) {
  const std::string key = Lower(Trim(wanted));
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (Lower(Trim(header[i])) == key) found.push_back(i);
  }
  if (found.size() > 1) {
    throw DataError(source + ": columns " + std::to_string(found[0] + 1) + " and " +
                    std::to_string(found[1] + 1) + " are both named " + Quoted(wanted) +
                    "; which one to read is ambiguous");
  }
  if (!found.empty()) return found[0];
  if (header.size() == 1) {
    // Split by the wrong delimiter, the header is one long name.
    std::string hint;
    for (const char d : {',', ';', '\t'}) {
      if (d != delimiter && header[0].find(d) != std::string::npos) {
        hint =
            "; is the delimiter '" + DelimiterName(d) + "'? (--delimiter " + DelimiterName(d) + ")";
        break;
      }
    }
    throw DataError(source + ": no column named " + Quoted(wanted) +
                    ": the header has a single column, " + Quoted(header[0]) + hint);
  }
  throw DataError(source + ": no column named " + Quoted(wanted) +
                  "; columns found: " + ListColumns(header));
}

// The open and close columns, in any case, when the header has both.
void FindCandles(const std::vector<std::string>& header, ColumnLayout& layout) {
  std::optional<std::size_t> open, close;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string key = Lower(Trim(header[i]));
    if (!open && key == "open") open = i;
    if (!close && key == "close") close = i;
  }
  if (open && close) {
    layout.open = open;
    layout.close = close;
  }
}

}  // namespace

ColumnLayout FindColumns(const std::vector<std::string>& header, const ColumnChoice& choice,
                         const std::string& source, char delimiter) {
  ColumnLayout layout;
  layout.high = FindOne(header, choice.high, source, delimiter);
  layout.low = FindOne(header, choice.low, source, delimiter);
  if (!choice.symbol.empty()) {
    layout.symbol = FindOne(header, choice.symbol, source, delimiter);
    layout.symbolName = Trim(header[*layout.symbol]);
    if (*layout.symbol == layout.high || *layout.symbol == layout.low) {
      throw DataError(source + ": the symbol column " + Quoted(choice.symbol) +
                      " is a price column");
    }
  }
  FindCandles(header, layout);
  // Each row of its own symbol would measure nothing.
  const auto symbolIsTime = [&] {
    if (layout.symbol && (layout.symbol == layout.time || layout.symbol == layout.timeOfDay)) {
      throw DataError(source + ": the symbol column " + Quoted(choice.symbol) +
                      " is the time column");
    }
  };
  if (!choice.time.empty()) {
    layout.time = FindOne(header, choice.time, source, delimiter);
    layout.timeName = Trim(header[*layout.time]);
    if (layout.time == layout.high || layout.time == layout.low) {
      throw DataError(source + ": the time column " + Quoted(choice.time) + " is a price column");
    }
    symbolIsTime();
    return layout;
  }
  // The first column of each kind, prices aside.
  std::optional<std::size_t> date, timeOfDay, stamp;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i == layout.high || i == layout.low) continue;
    const std::string key = Key(header[i]);
    if (!date && OneOf(key, DateNames)) date = i;
    if (!timeOfDay && OneOf(key, TimeOfDayNames)) timeOfDay = i;
    if (!stamp && OneOf(key, StampNames)) stamp = i;
  }
  if (date && timeOfDay) {
    // A date and a time of day: one time stamp, "2024-01-02 09:31".
    layout.time = date;
    layout.timeOfDay = timeOfDay;
    layout.timeName =
        std::string(Trim(header[*date])) + " " + std::string(Trim(header[*timeOfDay]));
  } else if (date || timeOfDay || stamp) {
    layout.time = std::min({date.value_or(header.size()), timeOfDay.value_or(header.size()),
                            stamp.value_or(header.size())});
    layout.timeName = Trim(header[*layout.time]);
  }
  symbolIsTime();
  return layout;
}

}  // namespace cycleperiod::cli
