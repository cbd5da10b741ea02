// The change log: the host's status changes, numbered one by one and kept
// (at most kChangeLogBound, the oldest dropped) so that every open page can
// ask for the changes after the last one it has seen. The server keeps no
// position per page; each page sends its own in the field "Seen".
//
// A rebuild of the device table empties the log and takes a number of its
// own, which no change carries: a page drawn after the rebuild has seen at
// least that number, a page from before it has seen less, which is older
// than the log. A run's numbers start at the wall clock's microseconds, so a
// page left open while the host restarts holds a number below the new run's
// log and gets every cell too.
//
// The log also remembers how each change it holds was applied to the cell
// states (the cell and the state it set), so that an answer lists them
// without reading the host's parameter arrays again.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "automation/collection.h"

namespace corvane {

inline constexpr int32_t kChangeLogBound = 1024;

// One logged status change as the cell states took it: the cell it names
// (-1 when none, or when it could not be read) and the state it set.
struct LoggedChange {
  int32_t cell = -1;
  int16_t state = 0;
};

// A position as a page sends it: decimal digits only; nullopt otherwise.
std::optional<int64_t> ParsePosition(std::string_view text);

class ChangeLog {
 public:
  // A start for a run's numbers above any number an earlier run of the
  // host can have reached: the wall clock in microseconds (no run logs a
  // change per microsecond).
  static int64_t NumbersFromClock();

  // Lets the numbers of this run start after `base` (before the first
  // change or rebuild is logged).
  void StartNumbers(int64_t base);
  // A new, empty log after a rebuild; numbers go on from the old one.
  void Restart();
  // Drops the log (ShutdownIO); numbers stay used. Add, Count and Entry fail
  // with Object variable not set until the next Restart.
  void Close();

  // Logs a status change: the host's event parameter array.
  void Add(const automation::Variant& parms);
  // The number of changes held.
  int32_t Count() const;
  // The parameter array of the change with this number (held by the log).
  automation::Variant Entry(int64_t number) const;
  // Drops the oldest change; its application goes with it.
  void DropOldest();

  // The number of the oldest change held, and of the newest change logged
  // (the rebuild's own number when none came after it).
  int64_t first() const { return first_; }
  int64_t Newest() const;
  // The cell states hold every change up to this number.
  int64_t applied() const { return applied_; }
  // Whether the log still holds, and the cell states have taken, every
  // change after `seen`: false for a position older than the log's oldest
  // entry, from before the last rebuild, or newer than the newest change
  // (another run of the host).
  bool Covers(int64_t seen) const { return seen >= first_ - 1 && seen <= applied_; }

  // Applies the changes not applied yet, in order: apply(number) changes
  // the cell states and answers what it did. Object variable not set when
  // the log is closed.
  template <class F>
  void ApplyPending(F&& apply) {
    const int64_t newest = first_ - 1 + Count();
    if (applied_ < first_ - 1) {
      applied_ = first_ - 1;
      applied_cells_.clear();
    }
    while (applied_ < newest) {
      applied_cells_.push_back(apply(applied_ + 1));
      ++applied_;
    }
  }
  // How the change with this number (first() to applied()) was applied.
  const LoggedChange& Applied(int64_t number) const {
    return applied_cells_[static_cast<size_t>(number - first_)];
  }

  // The position of the requests that name none, which share one cursor:
  // the last change answered to such a request.
  int64_t unpositioned() const { return unpositioned_; }
  void set_unpositioned(int64_t number) { unpositioned_ = number; }

  // The entries as the host's collection (tests look at them).
  const automation::Ref<automation::Collection>& entries() const { return entries_; }

 private:
  automation::Collection& Open() const;

  automation::Ref<automation::Collection> entries_;  // status-change parameter arrays, first_ onwards
  int64_t first_ = 1;
  int64_t applied_ = 0;
  int64_t unpositioned_ = 0;
  std::deque<LoggedChange> applied_cells_;  // the changes first_ .. applied_, as applied
};

}  // namespace corvane
