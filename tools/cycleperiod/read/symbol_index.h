// Symbols' numbers by name, for the look-up of every row's symbol on many
// threads at once: the names and numbers kept in two arrays of their own,
// written only when a name is added, so that the threads' caches share
// them (the symbols' states, which the measuring threads write, are
// elsewhere). The reading threads look the rows up in a copy, published
// while the rows before them are measured.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cycleperiod::cli {

class SymbolIndex {
 public:
  static constexpr std::uint32_t None = UINT32_MAX;

  // The number of the name whose SymbolHash is `hash`, or None. May run on
  // several threads at once, never while a name is added.
  std::uint32_t Find(std::string_view name, std::uint64_t hash) const {
    if (slots_.empty()) return None;
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.id == None) return None;
      if (slot.hash == hash && slot.size == name.size() &&
          std::memcmp(names_.data() + slot.nameAt, name.data(), name.size()) == 0)
        return slot.id;
    }
  }

  // The names added so far.
  std::size_t size() const { return used_; }

  // Adds a name that Find does not find.
  void Add(std::string_view name, std::uint64_t hash, std::uint32_t id) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Put(Slot{hash, names_.size(), name.size(), id});
    names_.append(name);
    ++used_;
  }

 private:
  struct Slot {
    std::uint64_t hash;
    std::size_t nameAt, size;  // in names_
    std::uint32_t id;
  };

  void Put(const Slot& slot) {
    std::size_t at = slot.hash & (slots_.size() - 1);
    while (slots_[at].id != None) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()), Slot{0, 0, 0, None});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.id != None) Put(slot);
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::string names_;
  std::size_t used_ = 0;
};

// Rows' symbols looked up one after another: a row with the same name as
// the row before has its symbol, without a look-up (most rows, in a table
// of one symbol or sorted by symbol).
class NameRun {
 public:
  // The number of `name`: `lookUp()`'s, unless the name is the last one's.
  template <class LookUp>
  std::uint32_t Of(std::string_view name, const LookUp& lookUp) {
    if (!started_ || name != last_) {
      started_ = true;
      last_ = name;
      id_ = lookUp();
    }
    return id_;
  }

 private:
  bool started_ = false;
  std::string_view last_;
  std::uint32_t id_ = 0;
};

// The latest copy of an index, handed from the thread that adds names to
// the threads that read rows.
class PublishedIndex {
 public:
  void Publish(std::shared_ptr<const SymbolIndex> index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(index);
  }
  // Null before the first.
  std::shared_ptr<const SymbolIndex> Latest() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const SymbolIndex> latest_;
};

}  // namespace cycleperiod::cli
