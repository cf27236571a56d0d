// Reads, measures and writes an input's rows a block at a time: the one
// loop behind every run that streams its input (a file measured oldest
// first, a file measured newest first, a followed feed).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "measure/block_values.h"
#include "read/bar_rows.h"

namespace cycleperiod::cli {

class BlockPipeline {
 public:
  // A block of rows and its values (kept from block to block, with their
  // memory).
  struct Slot {
    RowBlock block;
    BlockValues values;
  };
  // Reads the next rows into a block: false at the end of the input.
  using Read = std::function<bool(RowBlock&)>;
  // Measures a slot's block into its values (in the input's order, block
  // after block); may throw to end the run.
  using Measure = std::function<void(Slot&)>;
  // Writes a measured slot; `first` counts the input's rows before it.
  // Writes follow one another, never two at once: room a writer keeps
  // serves every slot.
  using Write = std::function<void(Slot&, std::size_t first)>;

  enum class Shape {
    // Each block read, measured and written before the next is read, so
    // that a followed row is written as soon as its line has come.
    OneByOne,
    // Three blocks in flight on threads of their own: the next read while
    // one is measured and the one before written.
    Overlapped,
    // Every block read first, then measured and written as one (newest
    // first, measured from the last row up).
    Gathered,
  };

  BlockPipeline(Shape shape, bool threads) : shape_(shape), threads_(threads) {}

  // Runs the input through; returns the number of rows read. The slots
  // live for the call alone (their memory is free again when it returns),
  // and no step is in flight when it returns or throws.
  std::size_t Run(const Read& read, const Measure& measure, const Write& write) const;

 private:
  using Slots = std::array<Slot, 3>;
  std::size_t Overlap(Slots& slots, const Read& read, const Measure& measure,
                      const Write& write) const;

  Shape shape_;
  bool threads_;  // Overlapped: steps on threads of their own; without, each when it is needed
};

}  // namespace cycleperiod::cli
