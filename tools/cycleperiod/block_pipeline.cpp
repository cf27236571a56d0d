#include "block_pipeline.h"

#include <chrono>
#include <future>
#include <iterator>

namespace cycleperiod::cli {
namespace {

// Waits for a step that runs on a thread of its own; a deferred one is
// never run.
template <class T>
void Settle(std::future<T>& step) {
  if (step.valid() && step.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
    step.wait();
}

}  // namespace

std::size_t BlockPipeline::Run(const Read& read, const Measure& measure, const Write& write) const {
  Slots slots;
  Slot& slot = slots[0];
  std::size_t rows = 0;
  switch (shape_) {
    case Shape::OneByOne:
      while (read(slot.block)) {
        measure(slot);
        write(slot, rows);
        rows += slot.block.size();
      }
      return rows;
    case Shape::Gathered: {
      RowBlock& block = slots[1].block;
      slot.block.pieces.clear();
      while (read(block)) {
        std::move(block.pieces.begin(), block.pieces.end(), std::back_inserter(slot.block.pieces));
        block.pieces.clear();
        if (slot.block.error()) break;  // no rows are read after a bad record
      }
      measure(slot);
      write(slot, 0);
      return slot.block.size();
    }
    case Shape::Overlapped:
      return Overlap(slots, read, measure, write);
  }
  return rows;
}

std::size_t BlockPipeline::Overlap(Slots& slots, const Read& read, const Measure& measure,
                                   const Write& write) const {
  // Block k lives in slot k % 3. While block k is measured, block k + 1 is
  // read into slot (k + 1) % 3 and block k - 1 written from slot
  // (k - 1) % 3. Slot (k + 1) % 3 is block k - 2's, whose write was awaited
  // before block k - 1's began: it is free. Measuring goes in order.
  const auto policy = threads_ ? std::launch::async : std::launch::deferred;
  const auto next = [&](std::size_t s) { return read(slots[s].block); };
  std::future<bool> reading = std::async(policy, next, 0);
  std::future<void> writing;
  std::size_t rows = 0;
  try {
    for (std::size_t k = 0; reading.get(); ++k) {
      Slot& slot = slots[k % 3];
      const std::size_t first = rows;
      rows += slot.block.size();
      reading = std::async(policy, next, (k + 1) % 3);
      measure(slot);
      if (writing.valid()) writing.get();
      writing = std::async(policy, [&write, &slot, first] { write(slot, first); });
    }
    if (writing.valid()) writing.get();
  } catch (...) {
    // The read and the write in flight use the slots and the steps: both
    // end before the exception leaves.
    Settle(reading);
    Settle(writing);
    throw;
  }
  return rows;
}

}  // namespace cycleperiod::cli
