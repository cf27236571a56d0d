#include "read/columns.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "read/column_names.h"
#include "read/data_error.h"
#include "read/trim.h"

namespace cycleperiod::cli {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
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

// Whether a field is a number or a stamp: digits, with the marks that
// numbers, dates and times are written with, and English month names
// (30 Jun 2023, June 30, 2023).
bool IsNumberOrStamp(std::string_view field) {
  field = Trim(field);
  bool digit = false;
  for (std::size_t at = 0; at < field.size();) {
    const auto c = static_cast<unsigned char>(field[at]);
    if (std::isalpha(c) && c != 'T' && c != 'Z') {
      std::size_t end = at;
      while (end < field.size() && std::isalpha(static_cast<unsigned char>(field[end]))) ++end;
      const std::string word = Lower(field.substr(at, end - at));
      static constexpr std::string_view Months[] = {
          "jan",  "feb",  "mar",    "apr",       "may",     "jun",      "jul",     "aug",
          "sep",  "oct",  "nov",    "dec",       "january", "february", "march",   "april",
          "june", "july", "august", "september", "october", "november", "december"};
      if (std::find(std::begin(Months), std::end(Months), word) == std::end(Months)) return false;
      at = end;
      continue;
    }
    if (std::isdigit(c)) {
      digit = true;
    } else if (std::string_view("+-.,:/ TZ").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
    ++at;
  }
  return digit;
}

// What the header has no column for: `what` ("high") and `option`
// ("--high-column"), with the columns found or a hint at the delimiter.
[[noreturn]] void Missing(const std::vector<std::string>& header, const std::string& wanted,
                          const std::string& option, const std::string& source, char delimiter,
                          bool named) {
  // A row, not a header: numbers and stamps alone, or mostly, at least four
  // of them beside a symbol or two (EURUSD,20230630,093000,1.0712,...).
  const auto numbers =
      static_cast<std::size_t>(std::count_if(header.begin(), header.end(), IsNumberOrStamp));
  if (numbers == header.size() || (numbers >= 4 && 2 * numbers > header.size())) {
    throw DataError(source + " line 1: " + Quoted(ListColumns(header)) +
                    " holds numbers and stamps, no column names: for a file without a header "
                    "line, name its " +
                    std::to_string(header.size()) +
                    " columns in order with --columns NAME,NAME,... (for instance --columns "
                    "date,time,open,high,low,close,volume)");
  }
  const std::string what = "no column named " + Quoted(wanted) + (named ? "" : " or the like");
  if (header.size() == 1) {
    // Split by the wrong delimiter, the header is one long name.
    for (const char d : {',', ';', '\t'}) {
      if (d != delimiter && header[0].find(d) != std::string::npos) {
        throw DataError(source + ": " + what + ": the header has a single column, " +
                        Quoted(header[0]) + "; is the delimiter '" + DelimiterName(d) +
                        "'? (--delimiter " + DelimiterName(d) + ")");
      }
    }
    throw DataError(source + ": " + what + ": the header has a single column, " +
                    Quoted(header[0]) + "; name the column with " + option);
  }
  throw DataError(source + ": " + what + "; columns found: " + ListColumns(header) +
                  "; name the column with " + option);
}

// The column an option names: as written, in any case, or else by its key;
// refused when none or several have it.
std::size_t FindNamed(const std::vector<std::string>& header, const std::string& wanted,
                      const std::string& option, const std::string& source, char delimiter) {
  std::vector<std::size_t> found;
  for (const bool byKey : {false, true}) {
    const std::string key = byKey ? ColumnKey(wanted) : Lower(Trim(wanted));
    for (std::size_t i = 0; i < header.size(); ++i) {
      if ((byKey ? ColumnKey(header[i]) : Lower(Trim(header[i]))) == key) found.push_back(i);
    }
    if (!found.empty() || key.empty()) break;
  }
  if (found.size() > 1) {
    throw DataError(source + ": columns " + std::to_string(found[0] + 1) + " and " +
                    std::to_string(found[1] + 1) + " are both named " + Quoted(wanted) +
                    "; which one to read is ambiguous (rename one, or name the other with " +
                    option + ")");
  }
  if (found.empty()) Missing(header, wanted, option, source, delimiter, true);
  return found[0];
}

// The first of `names`, in their order, that some column has as its key,
// columns in `taken` aside; the column, and the name's place in `names`.
template <typename Names, typename NameOf>
std::optional<std::pair<std::size_t, std::size_t>> FindUsual(
    const std::vector<std::string>& keys, const Names& names, NameOf nameOf,
    const std::vector<std::size_t>& taken) {
  for (std::size_t n = 0; n < std::size(names); ++n) {
    const std::string key = ColumnKey(nameOf(names[n]));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key && std::find(taken.begin(), taken.end(), i) == taken.end())
        return std::pair{i, n};
    }
  }
  return std::nullopt;
}

// A price column: the one the option names, or the first usual name found.
template <std::size_t N>
std::size_t FindPrice(const std::vector<std::string>& header, const std::vector<std::string>& keys,
                      const std::string& given, const std::string_view (&usual)[N],
                      const std::string& option, const std::string& source, char delimiter,
                      const std::vector<std::size_t>& taken) {
  if (!given.empty()) return FindNamed(header, given, option, source, delimiter);
  const auto found = FindUsual(
      keys, usual, [](std::string_view n) { return n; }, taken);
  if (!found) Missing(header, std::string(usual[0]), option, source, delimiter, false);
  // Two columns of that name: which one is meant is not known.
  const std::size_t column = found->first;
  for (std::size_t i = column + 1; i < keys.size(); ++i) {
    if (keys[i] == keys[column]) {
      throw DataError(source + ": columns " + std::to_string(column + 1) + " and " +
                      std::to_string(i + 1) + " are both named " + Quoted(header[column]) +
                      "; which one to read is ambiguous (name one with " + option + ")");
    }
  }
  return column;
}

// The open and close columns, in any case, when the header has both.
void FindCandles(const std::vector<std::string>& keys, ColumnLayout& layout) {
  std::optional<std::size_t> open, close;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!open && keys[i] == "open") open = i;
    if (!close && keys[i] == "close") close = i;
  }
  if (open && close) {
    layout.open = open;
    layout.close = close;
  }
}

// The time column among the usual names: the first in the table's order;
// a date joined with a time of day when the header has both.
void FindUsualTime(const std::vector<std::string>& header, const std::vector<std::string>& keys,
                   const std::vector<std::size_t>& taken, ColumnLayout& layout) {
  const auto nameOf = [](const TimeColumnName& n) { return n.name; };
  const auto best = FindUsual(keys, TimeColumnNames, nameOf, taken);
  if (!best) return;
  const TimeKind kind = TimeColumnNames[best->second].kind;
  // The first column of a kind, the best one aside.
  const auto firstOf = [&](TimeKind wanted) {
    std::vector<std::string_view> names;
    for (const TimeColumnName& n : TimeColumnNames) {
      if (n.kind == wanted) names.push_back(n.name);
    }
    std::vector<std::size_t> used = taken;
    used.push_back(best->first);
    return FindUsual(
        keys, names, [](std::string_view n) { return n; }, used);
  };
  // A date and a time of day: one time stamp, "2024-01-02 09:31".
  if (kind != TimeKind::Stamp) {
    if (const auto other = firstOf(kind == TimeKind::Date ? TimeKind::TimeOfDay : TimeKind::Date)) {
      layout.time = kind == TimeKind::Date ? best->first : other->first;
      layout.timeOfDay = kind == TimeKind::Date ? other->first : best->first;
      layout.timeName = std::string(Trim(header[*layout.time])) + " " +
                        std::string(Trim(header[*layout.timeOfDay]));
      return;
    }
  }
  // A date alone gives way to a whole stamp, which tells the bars of a day
  // apart.
  const auto stamp = kind == TimeKind::Date ? firstOf(TimeKind::Stamp) : std::nullopt;
  layout.time = stamp ? stamp->first : best->first;
  layout.timeName = Trim(header[*layout.time]);
}

}  // namespace

std::string ColumnKey(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
      continue;
    }
    // A two-byte letter of the Latin ranges, by its base; combining accents
    // (of decomposed text) dropped; any other letter kept as it is.
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0U;
    if (c >= 0xC0 && c < 0xE0 && (next & 0xC0U) == 0x80) {
      const unsigned code = ((c & 0x1FU) << 6U) | (next & 0x3FU);
      ++i;
      if (code >= 0x300 && code < 0x370) continue;
      if (code >= 0xC0 && code - 0xC0 < LatinBases.size() && LatinBases[code - 0xC0] != '-') {
        out += LatinBases[code - 0xC0];
      } else {
        out += name.substr(i - 1, 2);
      }
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

ColumnLayout FindColumns(const std::vector<std::string>& header, const ColumnChoice& choice,
                         const std::string& source, char delimiter) {
  std::vector<std::string> keys;
  for (const std::string& name : header) keys.push_back(ColumnKey(name));
  ColumnLayout layout;
  layout.high =
      FindPrice(header, keys, choice.high, HighColumnNames, "--high-column", source, delimiter, {});
  layout.low = FindPrice(header, keys, choice.low, LowColumnNames, "--low-column", source,
                         delimiter, {layout.high});
  if (layout.high == layout.low) {
    throw DataError(source + ": --high-column and --low-column both name the column " +
                    Quoted(header[layout.high]));
  }
  if (!choice.symbol.empty()) {
    layout.symbol = FindNamed(header, choice.symbol, "--by", source, delimiter);
    layout.symbolName = Trim(header[*layout.symbol]);
    if (*layout.symbol == layout.high || *layout.symbol == layout.low) {
      throw DataError(source + ": the symbol column " + Quoted(choice.symbol) +
                      " is a price column (--by names the symbol column)");
    }
  }
  FindCandles(keys, layout);
  // Each row of its own symbol would measure nothing.
  const auto symbolIsTime = [&] {
    if (layout.symbol && (layout.symbol == layout.time || layout.symbol == layout.timeOfDay)) {
      throw DataError(source + ": the symbol column " + Quoted(choice.symbol) +
                      " is the time column (name another with --by or --time-column)");
    }
  };
  if (!choice.time.empty()) {
    layout.time = FindNamed(header, choice.time, "--time-column", source, delimiter);
    layout.timeName = Trim(header[*layout.time]);
    if (layout.time == layout.high || layout.time == layout.low) {
      throw DataError(source + ": the time column " + Quoted(choice.time) +
                      " is a price column (--time-column names the time column)");
    }
    symbolIsTime();
    return layout;
  }
  FindUsualTime(header, keys, {layout.high, layout.low}, layout);
  symbolIsTime();
  return layout;
}

}  // namespace cycleperiod::cli
