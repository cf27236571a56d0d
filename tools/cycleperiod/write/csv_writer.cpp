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

// A field at `at`, in quotes when it needs them; returns its end. It takes
// at most 2 * text.size() + 2 bytes.
char* FormatField(char* at, std::string_view text) {
  if (!NeedsQuotes(text)) return std::copy(text.begin(), text.end(), at);
  *at++ = '"';
  for (const char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

void AppendField(std::string& out, std::string_view text) {
  const std::size_t used = out.size();
  out.resize(used + 2 * text.size() + 2);
  out.resize(static_cast<std::size_t>(FormatField(&out[used], text) - out.data()));
}

// The shortest text that reads back as `value`, at `at`; returns its end.
// It takes at most 32 bytes.
char* FormatFloat(char* at, float value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, at);
  return std::to_chars(at, at + 32, value).ptr;
}

// The most bytes a row with this time, symbol and number of series takes.
std::size_t RowBound(std::string_view time, std::string_view symbol, std::size_t count) {
  return 2 * (time.size() + symbol.size()) + 6 + 33 * (2 + count) + 1;
}

// One row at `at` (room for RowBound); returns its end. A skipped bar's
// missing price is an empty field; `values` is null when the bar has none.
char* FormatRow(char* at, const std::string_view* time, const std::string_view* symbol, float high,
                float low, bool skipped, const float* values, std::size_t count) {
  if (time != nullptr) {
    at = FormatField(at, *time);
    *at++ = ',';
  }
  if (symbol != nullptr) {
    at = FormatField(at, *symbol);
    *at++ = ',';
  }
  if (!skipped || std::isfinite(high)) at = FormatFloat(at, high);
  *at++ = ',';
  if (!skipped || std::isfinite(low)) at = FormatFloat(at, low);
  for (std::size_t k = 0; k < count; ++k) {
    *at++ = ',';
    if (values != nullptr) at = FormatFloat(at, values[k]);
  }
  *at++ = '\n';
  return at;
}

constexpr std::size_t FlushAt = std::size_t{1} << 16;

}  // namespace

void AppendFloat(std::string& out, float value) {
  const std::size_t used = out.size();
  out.resize(used + 32);
  out.resize(static_cast<std::size_t>(FormatFloat(&out[used], value) - out.data()));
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
    const std::size_t used = out.size();
    out.resize(used + RowBound(time, {}, values.size()));
    char* end = FormatRow(&out[used], table.hasTime() ? &time : nullptr, nullptr, table.high[row],
                          table.low[row], table.IsSkipped(row),
                          measurement.HasValue(row) ? values.data() : nullptr, values.size());
    out.resize(static_cast<std::size_t>(end - out.data()));
    if (out.size() >= FlushAt) {
      sink.Write(out);
      out.clear();
    }
  }
  sink.Write(out);
}

void WriteRows(ByteSink& sink, const InputLayout& layout, const RowBlock& block,
               const BlockValues& values, unsigned jobs, std::vector<std::string>& texts) {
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
    for (std::size_t begin = 0; begin < piece.rows.size(); begin += least) {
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
    // Each row formatted in place, the text grown when a row might not fit.
    std::string out = std::move(texts[r]);
    std::size_t used = 0;
    for (std::size_t k = run.begin; k < run.end; ++k) {
      const BarRow& row = run.piece->rows[k];
      const std::size_t at = run.index + (k - run.begin);
      const std::string_view time = run.piece->time(row), symbol = run.piece->symbol(row);
      const std::size_t bound = RowBound(time, symbol, values.width);
      if (out.size() - used < bound)
        out.resize(std::max(used + bound, used + (run.end - k) * (bound / 2)));
      char* end = FormatRow(&out[used], hasTime ? &time : nullptr, hasSymbol ? &symbol : nullptr,
                            row.high, row.low, row.missing, values.Of(at), values.width);
      used = static_cast<std::size_t>(end - out.data());
    }
    out.resize(used);
    texts[r] = std::move(out);
  });
  for (std::size_t r = 0; r < runs.size(); ++r) sink.Write(texts[r]);
}

}  // namespace cycleperiod::cli
