// Reads an input's rows a block at a time, so that memory does not grow
// with the input: the header first, then, at each call, the rows that are
// whole in the next few megabytes (when following a feed, the rows that have
// arrived). Stretches of plain text (no quotes) are read on several threads,
// each stretch into a piece of its own; quoted text is read in order. While
// a record's end is awaited, the text read for it grows by half its length
// or more at each try (following a feed: it is tried again when a line end
// arrives), so that a long record costs linear time, up to the longest
// record read (RecordReader::MostBytes).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "read/bar_rows.h"
#include "read/input_file.h"
#include "read/price_table.h"
#include "read/records.h"
#include "read/row_parser.h"
#include "read/symbol_index.h"

namespace cycleperiod::cli {

class BlockReader {
 public:
  // About how many bytes of text a block holds; twice as many when it is
  // read on several threads, so that each block's fixed costs (per symbol
  // a push and its set-up, the threads' hand-offs) are spread over more
  // rows.
  static constexpr std::size_t BlockSize = std::size_t{1} << 20;
  static constexpr std::size_t ThreadsBlockSize = 2 * BlockSize;

  // Reads the header row; throws DataError when there is none, or when it
  // does not name the columns `options` asks for. `source` names the input
  // in messages.
  BlockReader(std::unique_ptr<TextInput> input, const std::string& source,
              const ReadOptions& options, bool follow, unsigned jobs);

  const InputLayout& layout() const { return layout_; }

  // Reads the next rows into `block`: false at the end of the input. A bad
  // record ends the block, with its error (block.error()).
  bool Next(RowBlock& block);

  // Rows read on several threads are looked up in the latest copy of
  // `index` (RowPiece::symbols), which must outlive the reader; a piece
  // whose every symbol is found is sorted into `shards` (RowPiece::byShard).
  void LookUpSymbols(const PublishedIndex& index, std::size_t shards) {
    index_ = &index;
    shards_ = shards;
  }

 private:
  void Fill(bool more);
  bool ReadMore(std::size_t most);
  void ReadUntil(std::size_t pending);
  void ReadHeader(const ReadOptions& options);
  void ReadInParallel(std::string_view text, RowBlock& block);
  void SettleTimes();
  std::optional<std::string> TimeOf(const std::vector<std::string_view>& fields) const;
  RowPiece& AddPiece(RowBlock& block);

  std::unique_ptr<TextInput> input_;
  bool follow_;
  unsigned jobs_;
  std::size_t blockSize_;
  std::string buffer_;  // text not yet read into rows, from begin_ on
  std::size_t begin_ = 0;
  bool end_ = false;
  bool windows1252_ = false;  // the input is Windows-1252, converted as it is read
  InputLayout layout_;
  std::optional<RecordReader> records_;  // in order; its line is the input's
  std::optional<RowParser> parser_;
  std::vector<RowPiece> spare_;  // emptied pieces, their memory kept for reuse
  const PublishedIndex* index_ = nullptr;
  std::size_t shards_ = 0;
  bool timesSettled_;  // the form of the time stamps looked at, or none to look at
};

}  // namespace cycleperiod::cli
