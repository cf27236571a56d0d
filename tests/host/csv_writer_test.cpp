// The CSV writer: a field is quoted exactly when it holds the delimiter, a
// quote or a line end, wherever in the field that byte stands; and the rows
// of a block are the same text however many threads format them.
#include "write/csv_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cycleperiod::cli {
namespace {

// A layout with a time and a symbol column.
InputLayout KeyedLayout() {
  InputLayout layout;
  layout.columns.time = 0;
  layout.columns.symbol = 1;
  return layout;
}

// Adds a row to `piece` whose time and symbol are the texts given.
void AddRow(RowPiece& piece, const std::string& time, const std::string& symbol, float high,
            float low, bool missing = false) {
  BarRow row;
  row.timeAt = piece.text.size();
  row.timeSize = time.size();
  piece.text += time;
  row.symbolAt = piece.text.size();
  row.symbolSize = symbol.size();
  piece.text += symbol;
  row.high = high;
  row.low = low;
  row.missing = missing;
  piece.rows.push_back(row);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Each special byte at each place of fields of up to 20 bytes (the check
// reads eight bytes at a time), among bytes that differ from the special
// ones in a bit or two; and fields of those bytes alone, never quoted.
TEST(CsvWriter, QuotesAFieldExactlyWhenItHoldsASpecialByte) {
  const InputLayout layout = KeyedLayout();
  const std::string near = "a0+-!#\x0b\x0c\x0e\x09\xac\x8a\xa2\x8d \x2a\x2e\x20\x02\x03";
  for (std::size_t size = 0; size <= 20; ++size) {
    std::string plain;
    for (std::size_t k = 0; k < size; ++k) plain += near[(k * 7 + size) % near.size()];
    RowPiece piece;
    AddRow(piece, plain, plain, 1, 0);
    EXPECT_EQ(BarFields(layout, piece, piece.rows[0]), plain + "," + plain + ",1,0")
        << "size " << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const char special : {',', '"', '\r', '\n'}) {
        std::string field = plain;
        field[at] = special;
        RowPiece one;
        AddRow(one, field, "S", 1, 0);
        AddRow(one, "t", field, 1, 0);
        EXPECT_EQ(BarFields(layout, one, one.rows[0]), Quoted(field) + ",S,1,0")
            << "size " << size << ", byte " << int{special} << " at " << at;
        EXPECT_EQ(BarFields(layout, one, one.rows[1]), "t," + Quoted(field) + ",1,0")
            << "size " << size << ", byte " << int{special} << " at " << at;
      }
    }
  }
}

// Rows with values, without (warm-up), a skipped bar with a missing price
// and long quoted fields, in two pieces; written from the start and from
// a row on, on one thread and on several.
TEST(CsvWriter, WritesTheSameRowsOnAnyNumberOfThreads) {
  const InputLayout layout = KeyedLayout();
  RowBlock block;
  block.pieces.resize(2);
  AddRow(block.pieces[0], "2024-01-02", "A", 10.5F, 9.25F);
  AddRow(block.pieces[0], "2024-01-03 09:30:00", "\"big\" \"one\", \r\n Inc.", 11, 10);
  AddRow(block.pieces[0], "2024-01-04", "A", NAN, 9, true);
  AddRow(block.pieces[1], "2024-01-05", "A", 12, 1e-40F);
  AddRow(block.pieces[1], "2024-01-06", "", -0.0F, 3e38F);
  BlockValues values;
  values.width = 2;
  values.group = {0, 1, 0, 0, 0};
  values.position = {0, 0, 1, 2, 3};
  values.values = {{1.5F, 2, 0, 0, 0.1F, NAN, -INFINITY, 1e-7F}, {0, 0}};
  values.hasValue = {{1, 0, 1, 1}, {0}};
  const std::string rows[] = {
      "2024-01-02,A,10.5,9.25,1.5,2\n",
      "2024-01-03 09:30:00,\"\"\"big\"\" \"\"one\"\", \r\n Inc.\",11,10,,\n",
      "2024-01-04,A,,9,,\n",
      "2024-01-05,A,12,1e-40,0.1,nan\n",
      "2024-01-06,,-0,3e+38,-inf,1e-07\n",
  };
  for (const std::size_t from : {0U, 1U, 4U, 5U}) {
    std::string expected;
    for (std::size_t r = from; r < 5; ++r) expected += rows[r];
    std::vector<std::string> texts;
    for (const unsigned jobs : {1U, 3U, 1U}) {
      StringSink csv;
      WriteRows(csv, layout, block, values, jobs, texts, from);
      EXPECT_EQ(csv.text, expected) << "from " << from << ", " << jobs << " jobs";
    }
  }
}

}  // namespace
}  // namespace cycleperiod::cli
