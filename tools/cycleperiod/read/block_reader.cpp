#include "read/block_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jobs.h"
#include "read/data_error.h"
#include "read/encoding.h"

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

// The line ends in plain text: each LF, and each CR that no LF follows.
std::size_t LineEnds(std::string_view text) {
  auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t at = text.find('\r'); at != text.npos; at = text.find('\r', at + 1))
    ends += at + 1 == text.size() || text[at + 1] != '\n';
  return ends;
}

// Each row's symbol's number in `index`.
void FindSymbols(const SymbolIndex& index, RowPiece& piece) {
  piece.symbols.resize(piece.rows.size());
  NameRun run;
  for (std::size_t r = 0; r < piece.rows.size(); ++r) {
    const BarRow& row = piece.rows[r];
    const std::string_view name = piece.symbol(row);
    piece.symbols[r] = run.Of(name, [&] { return index.Find(name, row.symbolHash); });
  }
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
  if (!input_->Read(buffer_, most)) end_ = true;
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
    // Exports that are not UTF-8 are mostly Windows-1252.
    if (!std::all_of(layout_.header.begin(), layout_.header.end(), IsUtf8)) {
      for (std::string& name : layout_.header) name = Windows1252ToUtf8(name);
    }
  }
  records_->SetColumnNames(layout_.header);
  layout_.columns = FindColumns(layout_.header, options.columns, layout_.source, layout_.delimiter);
  layout_.keepColumns = options.keepColumns;
  parser_.emplace(layout_, options);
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
      piece.text.clear();
      piece.rows.clear();
      piece.symbols.clear();
      piece.error.reset();
      piece.kept.clear();
      piece.keptEnds.clear();
      spare_.push_back(std::move(piece));
    }
    block.pieces.clear();
    Fill(more);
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
  // Each piece's first line, from the line ends before it (plain text: a
  // CR, an LF or both), so that its rows and messages name their lines.
  std::vector<std::size_t> firstLine(parts.size() + 1, 0);
  RunJobs(parts.size(), jobs_, [&](std::size_t k) { firstLine[k + 1] = LineEnds(parts[k]); });
  firstLine[0] = records_->nextLine();
  for (std::size_t k = 0; k < parts.size(); ++k) firstLine[k + 1] += firstLine[k];
  const std::shared_ptr<const SymbolIndex> index =
      index_ != nullptr && layout_.columns.symbol ? index_->Latest() : nullptr;
  RunJobs(parts.size(), jobs_, [&](std::size_t k) {
    RecordReader records(parts[k], layout_.delimiter, layout_.source, true, firstLine[k]);
    records.SetColumnNames(layout_.header);
    RowParser parser = *parser_;
    // Read apart from the other pieces (their headers share cache lines).
    RowPiece piece = std::move(block.pieces[k]);
    parser.Parse(records, piece, parts[k].size());
    // The rows' symbols looked up while their names are in this thread's cache.
    if (index != nullptr) FindSymbols(*index, piece);
    block.pieces[k] = std::move(piece);
  });
  // No rows are read after a bad record.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (block.pieces[k].error) {
      block.pieces.resize(k + 1);
      return;
    }
  }
  const std::size_t line = firstLine.back();
  records_->Continue({}, false, line);
}

}  // namespace cycleperiod::cli
