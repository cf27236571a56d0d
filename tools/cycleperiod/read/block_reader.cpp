#include "read/block_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jobs.h"
#include "read/data_error.h"
#include "read/encoding.h"
#include "read/trim.h"

namespace cycleperiod::cli {
namespace {

// Below this a stretch is read on one thread: threads would cost more.
constexpr std::size_t LeastPiece = std::size_t{128} << 10;

// Whether `text` holds a line end from `from` on.
bool HasLineEnd(std::string_view text, std::size_t from = 0) {
  return text.find_first_of("\r\n", from) != std::string_view::npos;
}

// How much text a record that is not whole in `pending` bytes waits for
// next: half as much again, at least a block, at most one byte past the
// longest record (enough to tell that it is longer).
std::size_t NextTry(std::size_t pending) {
  return std::max(pending + 1, std::min(pending + std::max(pending / 2, BlockReader::BlockSize),
                                        RecordReader::MostBytes + 1));
}

// Each row's symbol's number in `index`; whether every one was found.
bool FindSymbols(const SymbolIndex& index, RowPiece& piece) {
  piece.symbols.resize(piece.rows.size());
  NameRun run;
  bool all = true;
  for (std::size_t r = 0; r < piece.rows.size(); ++r) {
    const BarRow& row = piece.rows[r];
    const std::string_view name = piece.symbol(row);
    piece.symbols[r] = run.Of(name, [&] { return index.Find(name, row.symbolHash); });
    all = all && piece.symbols[r] != SymbolIndex::None;
  }
  return all;
}

}  // namespace

BlockReader::BlockReader(std::unique_ptr<TextInput> input, const std::string& source,
                         const ReadOptions& options, bool follow, unsigned jobs)
    : input_(std::move(input)),
      follow_(follow),
      jobs_(jobs),
      blockSize_(jobs > 1 ? ThreadsBlockSize : BlockSize) {
  layout_.source = source;
  ReadHeader(options);
}

bool BlockReader::ReadMore(std::size_t most) {
  if (end_) return false;
  if (begin_ > 0) {
    buffer_.erase(0, begin_);
    begin_ = 0;
  }
  const std::size_t size = buffer_.size();
  if (!input_->Read(buffer_, most)) end_ = true;
  if (windows1252_ && buffer_.size() > size) {
    // One byte a character: each piece converts on its own.
    const std::string text = Windows1252ToUtf8(std::string_view(buffer_).substr(size));
    buffer_.replace(size, std::string::npos, text);
  }
  return !end_;
}

void BlockReader::ReadUntil(std::size_t pending) {
  while (!end_ && buffer_.size() - begin_ < pending) ReadMore(pending - (buffer_.size() - begin_));
}

void BlockReader::ReadHeader(const ReadOptions& options) {
  // The first line, its bytes looked at once.
  for (std::size_t seen = 0; !end_ && buffer_.size() <= RecordReader::MostBytes;
       seen = buffer_.size()) {
    ReadMore(BlockSize);
    if (HasLineEnd(buffer_, seen)) break;
  }
  layout_.delimiter = options.delimiter != '\0' ? options.delimiter : DetectDelimiter(buffer_);
  records_.emplace(buffer_, layout_.delimiter, layout_.source, end_);
  if (!options.columns.names.empty()) {
    // No header line: the columns named by --columns, the first line a row.
    if (buffer_.empty()) throw DataError(layout_.source + ": the input is empty");
    layout_.header = options.columns.names;
    layout_.named = true;
  } else {
    std::vector<std::string_view> fields;
    for (;;) {
      records_->Continue(std::string_view(buffer_).substr(begin_), end_);
      if (records_->Next(fields)) break;
      if (!records_->NeedsMore()) throw DataError(layout_.source + ": the input is empty");
      begin_ += records_->Consumed();
      ReadUntil(NextTry(buffer_.size() - begin_));
    }
    begin_ += records_->Consumed();
    layout_.header.assign(fields.begin(), fields.end());
    // Exports that are not UTF-8 are mostly Windows-1252: the header and
    // every row after it are read as such. A header of ASCII alone says
    // nothing: then the whole lines read so far decide (a price of
    // \x80 1.803,10, a symbol Soci\xE9t\xE9).
    const auto ascii = [](const std::string& name) {
      return std::all_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    std::string_view rows = std::string_view(buffer_).substr(begin_);
    if (!end_) rows = rows.substr(0, rows.rfind('\n') + 1);
    if (!std::all_of(layout_.header.begin(), layout_.header.end(), IsUtf8) ||
        (std::all_of(layout_.header.begin(), layout_.header.end(), ascii) && !IsUtf8(rows))) {
      for (std::string& name : layout_.header) name = Windows1252ToUtf8(name);
      const std::string rest = Windows1252ToUtf8(std::string_view(buffer_).substr(begin_));
      buffer_.replace(begin_, std::string::npos, rest);
      windows1252_ = true;
    }
  }
  records_->SetColumnNames(layout_.header);
  // --time-column none: the rows have no time, whatever their columns' names.
  const bool untimed = options.columns.time == "none";
  ColumnChoice choice = options.columns;
  if (untimed) choice.time.clear();
  layout_.columns = FindColumns(layout_.header, choice, layout_.source, layout_.delimiter);
  if (untimed) {
    layout_.columns.time.reset();
    layout_.columns.timeOfDay.reset();
    layout_.columns.timeName.clear();
  }
  layout_.keepColumns = options.keepColumns;
  parser_.emplace(layout_, options);
  if (follow_) parser_->Follow();
  timesSettled_ = !layout_.columns.time || !options.timeFormat.empty();
}

void BlockReader::Fill(bool more) {
  if (follow_) {
    // Rows as they arrive: wait only when no whole line is there (or the
    // rest of a record is awaited). The bytes of a long line are looked at
    // once, the last one before again: a CR ends a line unless an LF follows.
    const auto rest = [this] { return std::string_view(buffer_).substr(begin_); };
    if (!more && HasLineEnd(rest())) return;
    for (std::size_t seen = rest().size(); !end_ && rest().size() <= RecordReader::MostBytes;
         seen = rest().size()) {
      ReadMore(BlockSize);
      if (HasLineEnd(rest(), seen > 0 ? seen - 1 : 0)) return;
    }
    return;
  }
  if (more) ReadUntil(NextTry(buffer_.size() - begin_));
  ReadUntil(blockSize_);
}

RowPiece& BlockReader::AddPiece(RowBlock& block) {
  if (spare_.empty()) return block.pieces.emplace_back();
  block.pieces.push_back(std::move(spare_.back()));
  spare_.pop_back();
  return block.pieces.back();
}

bool BlockReader::Next(RowBlock& block) {
  for (bool more = false;; more = true) {
    for (RowPiece& piece : block.pieces) {
      piece.Clear();
      spare_.push_back(std::move(piece));
    }
    block.pieces.clear();
    Fill(more);
    if (!timesSettled_) SettleTimes();
    const std::string_view rest = std::string_view(buffer_).substr(begin_);
    if (rest.empty() && end_) return false;
    // Whole lines of plain text can be cut anywhere at a line feed.
    const std::size_t lastFeed = rest.rfind('\n');
    const std::size_t cut = end_ ? rest.size() : lastFeed == rest.npos ? 0 : lastFeed + 1;
    if (jobs_ > 1 && parser_->settled() && cut >= 2 * LeastPiece &&
        std::memchr(rest.data(), '"', cut) == nullptr) {
      ReadInParallel(rest.substr(0, cut), block);
      begin_ += cut;
    } else {
      records_->Continue(rest, end_);
      parser_->Parse(*records_, AddPiece(block), rest.size());
      begin_ += records_->Consumed();
    }
    if (block.size() > 0 || block.error()) return true;
  }
}

std::optional<std::string> BlockReader::TimeOf(const std::vector<std::string_view>& fields) const {
  const ColumnLayout& columns = layout_.columns;
  if (fields.size() != layout_.header.size()) return std::nullopt;
  std::string text(Trim(fields[*columns.time]));
  if (columns.timeOfDay) (text += ' ') += Trim(fields[*columns.timeOfDay]);
  return text;
}

void BlockReader::SettleTimes() {
  // The first row's time stamp settles the column's form, so that the rows
  // can be read on several threads from the start.
  std::vector<std::string_view> fields;
  std::optional<std::string> first;
  std::size_t firstLine = 0;
  try {
    RecordReader records(std::string_view(buffer_).substr(begin_), layout_.delimiter,
                         layout_.source, end_, records_->nextLine());
    if (!records.Next(fields)) return;  // not whole yet: the first row read in order settles it
    first = TimeOf(fields);
    firstLine = records.line();
  } catch (const DataError&) {
    return;  // told when the row is read
  }
  timesSettled_ = true;
  if (!first) return;
  parser_->SettleTimes(*first);
  // A first date like 06/07/2023 could be day or month first: the first
  // date of the column that cannot be either decides, the text up to it
  // held meanwhile (a followed input's rows tell when they come: its first
  // row is refused).
  if (follow_ || parser_->dateOrder() != DateOrder::Unknown ||
      DateOrderOf(*first) != DateOrder::Unknown)
    return;
  std::size_t at = begin_;  // the next record to look at
  std::size_t line = records_->nextLine();
  for (;;) {
    RecordReader records(std::string_view(buffer_).substr(at), layout_.delimiter, layout_.source,
                         end_, line);
    try {
      while (records.Next(fields)) {
        const std::optional<std::string> text = TimeOf(fields);
        const std::optional<DateOrder> order = text ? DateOrderOf(*text) : std::nullopt;
        if (order && *order != DateOrder::Unknown) {
          parser_->SetDateOrder(*order);
          return;
        }
      }
    } catch (const DataError&) {
      return;  // a bad record: told when it is read
    }
    if (end_) break;
    at = at + records.Consumed() - begin_;  // ReadMore drops the text before begin_
    line = records.nextLine();
    ReadMore(BlockSize);
  }
  throw DataError(layout_.source + ", column " + Quoted(layout_.columns.timeName) + ": " +
                  "every date could be day first or month first (the first, " + Quoted(*first) +
                  " on line " + std::to_string(firstLine) +
                  "): --date-order dmy or --date-order mdy says which");
}

void BlockReader::ReadInParallel(std::string_view text, RowBlock& block) {
  // Pieces that end after a line feed.
  std::vector<std::string_view> parts;
  const std::size_t count = std::min<std::size_t>(jobs_ * 2, text.size() / LeastPiece);
  for (std::size_t k = 0, at = 0; at < text.size(); ++k) {
    std::size_t end = k + 1 >= count ? text.size() : text.find('\n', (k + 1) * text.size() / count);
    end = end == text.npos || end + 1 >= text.size() ? text.size() : end + 1;
    if (end <= at) continue;
    parts.push_back(text.substr(at, end - at));
    at = end;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) AddPiece(block);
  const std::shared_ptr<const SymbolIndex> index =
      index_ != nullptr && layout_.columns.symbol ? index_->Latest() : nullptr;
  // Each piece's lines counted from its own start (a pass over the text to
  // find where each starts would cost more than the rows' lines made the
  // input's afterwards).
  std::vector<std::size_t> lines(parts.size(), 0);
  RunJobs(parts.size(), jobs_, [&](std::size_t k) {
    RecordReader records(parts[k], layout_.delimiter, layout_.source, true, 1);
    records.SetColumnNames(layout_.header);
    RowParser parser = *parser_;
    // Read apart from the other pieces (their headers share cache lines).
    RowPiece piece = std::move(block.pieces[k]);
    parser.Parse(records, piece, parts[k].size());
    lines[k] = records.nextLine() - 1;
    // The rows' symbols looked up, and the rows sorted by shard, while they
    // are in this thread's cache.
    if (!piece.error && index != nullptr && FindSymbols(*index, piece) && shards_ > 0)
      piece.byShard.Sort(piece.rows.data(), piece.symbols.data(), piece.rows.size(), shards_);
    block.pieces[k] = std::move(piece);
  });
  std::size_t line = records_->nextLine();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    RowPiece& piece = block.pieces[k];
    if (piece.error) {
      // Read again from its first line, so that its message names the
      // input's line; no rows are read after a bad record.
      piece.Clear();
      RecordReader records(parts[k], layout_.delimiter, layout_.source, true, line);
      records.SetColumnNames(layout_.header);
      RowParser parser = *parser_;
      parser.Parse(records, piece, parts[k].size());
      block.pieces.resize(k + 1);
      return;
    }
    piece.lineBase = line - 1;
    line += lines[k];
  }
  records_->Continue({}, false, line);
}

}  // namespace cycleperiod::cli
