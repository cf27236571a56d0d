#include "write/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "jobs.h"

namespace cycleperiod::cli {
namespace {

bool NeedsQuotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendField(std::string& out, std::string_view text) {
  if (!NeedsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The shortest text that reads back as `value`, at `at`; returns its end.
// 32 bytes hold any float's.
char* FormatFloat(char* at, float value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, at);
  return std::to_chars(at, at + 32, value).ptr;
}

// A row's fields before its prices: its time and symbol, where `time`
// and `symbol` are given.
void AppendKey(std::string& out, const std::string_view* time, const std::string_view* symbol) {
  if (time != nullptr) {
    AppendField(out, *time);
    out += ',';
  }
  if (symbol != nullptr) {
    AppendField(out, *symbol);
    out += ',';
  }
}

// A row's high and low, at `at`; returns their end. A skipped bar's
// missing price is an empty field. 65 bytes hold any two.
char* FormatPrices(char* at, float high, float low, bool skipped) {
  if (!skipped || std::isfinite(high)) at = FormatFloat(at, high);
  *at++ = ',';
  if (!skipped || std::isfinite(low)) at = FormatFloat(at, low);
  return at;
}

// One row: `count` values after its prices (empty fields when `values` is
// null, as the bar has none). The numbers go into a buffer on the stack
// and into `out` at once.
void AppendRow(std::string& out, const std::string_view* time, const std::string_view* symbol,
               float high, float low, bool skipped, const float* values, std::size_t count) {
  AppendKey(out, time, symbol);
  char numbers[512];
  char* at = FormatPrices(numbers, high, low, skipped);
  const auto flush = [&] {
    out.append(numbers, static_cast<std::size_t>(at - numbers));
    at = numbers;
  };
  for (std::size_t k = 0; k < count; ++k) {
    if (numbers + sizeof numbers - at < 34) flush();  // room for a comma and a number
    *at++ = ',';
    if (values != nullptr) at = FormatFloat(at, values[k]);
  }
  *at++ = '\n';
  flush();
}

constexpr std::size_t FlushAt = std::size_t{1} << 16;

}  // namespace

void AppendFloat(std::string& out, float value) {
  char buffer[32];
  out.append(buffer, static_cast<std::size_t>(FormatFloat(buffer, value) - buffer));
}

void AppendCsvHeader(std::string& out, std::string_view timeName, std::string_view symbolName,
                     const std::vector<const SeriesInfo*>& series) {
  for (const std::string_view name : {timeName, symbolName}) {
    if (name.empty()) continue;
    AppendField(out, name);
    out += ',';
  }
  out += "high,low";
  for (const SeriesInfo* s : series) (out += ',') += s->name;
  out += '\n';
}

void WriteCsv(ByteSink& sink, const PriceTable& table, const Measurement& measurement) {
  std::vector<const SeriesInfo*> series;
  for (const Series& s : measurement.series) series.push_back(&s.info);
  std::string out;
  AppendCsvHeader(out, table.timeName, "", series);
  std::vector<float> values(series.size());
  for (std::size_t row = 0; row < table.size(); ++row) {
    for (std::size_t k = 0; k < series.size(); ++k) values[k] = measurement.series[k].values[row];
    const std::string_view time = table.hasTime() ? table.time(row) : std::string_view();
    AppendRow(out, table.hasTime() ? &time : nullptr, nullptr, table.high[row], table.low[row],
              table.IsSkipped(row), measurement.HasValue(row) ? values.data() : nullptr,
              values.size());
    if (out.size() >= FlushAt) {
      sink.Write(out);
      out.clear();
    }
  }
  sink.Write(out);
}

std::string BarFields(const InputLayout& layout, const RowPiece& piece, const BarRow& row) {
  const std::string_view time = piece.time(row), symbol = piece.symbol(row);
  std::string out;
  AppendKey(out, layout.columns.time ? &time : nullptr, layout.columns.symbol ? &symbol : nullptr);
  char prices[65];
  out.append(prices, static_cast<std::size_t>(FormatPrices(prices, row.high, row.low, row.missing) -
                                              prices));
  return out;
}

void WriteRows(ByteSink& sink, const InputLayout& layout, const RowBlock& block,
               const BlockValues& values, unsigned jobs, std::vector<std::string>& texts,
               std::size_t from) {
  // Runs of rows of about equal size, each formatted into its own text.
  struct Run {
    const RowPiece* piece;
    std::size_t begin, end;  // rows of the piece
    std::size_t index;       // of the first, in the block
  };
  const std::size_t rows = block.size();
  const std::size_t least = jobs > 1 ? rows / (2 * jobs) + 1 : rows + 1;
  std::vector<Run> runs;
  std::size_t index = 0;
  for (const RowPiece& piece : block.pieces) {
    const std::size_t first = from > index ? std::min(from - index, piece.rows.size()) : 0;
    for (std::size_t begin = first; begin < piece.rows.size(); begin += least) {
      const std::size_t end = std::min(piece.rows.size(), begin + least);
      runs.push_back({&piece, begin, end, index + begin});
    }
    index += piece.rows.size();
  }
  const bool hasTime = layout.columns.time.has_value();
  const bool hasSymbol = layout.columns.symbol.has_value();
  texts.resize(runs.size());
  RunJobs(runs.size(), jobs, [&](std::size_t r) {
    const Run& run = runs[r];
    // Written apart from the others' (their strings share cache lines).
    std::string out = std::move(texts[r]);
    out.clear();
    out.reserve((run.end - run.begin) * (48 + 12 * values.width));
    for (std::size_t k = run.begin; k < run.end; ++k) {
      const BarRow& row = run.piece->rows[k];
      const std::size_t at = run.index + (k - run.begin);
      const std::string_view time = run.piece->time(row), symbol = run.piece->symbol(row);
      AppendRow(out, hasTime ? &time : nullptr, hasSymbol ? &symbol : nullptr, row.high, row.low,
                row.missing, values.Of(at), values.width);
    }
    texts[r] = std::move(out);
  });
  for (std::size_t r = 0; r < runs.size(); ++r) sink.Write(texts[r]);
}

}  // namespace cycleperiod::cli
