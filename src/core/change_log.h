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
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/state.h"

namespace corvane {

inline constexpr int32_t kChangeLogBound = 1024;

// The number of the newest change logged (the rebuild's own number when
// none came after it).
int64_t NewestChange(const PluginState& st);

// Whether the log still holds, and the cell states have taken, every change
// after `seen`: false for a position older than the log's oldest entry, from
// before the last rebuild, or newer than the newest change (another run of
// the host).
bool LogCovers(const PluginState& st, int64_t seen);

// A position as a page sends it: decimal digits only; nullopt otherwise.
std::optional<int64_t> ParsePosition(std::string_view text);

// Lets the numbers of this run start after `base` (before the first
// change or rebuild is logged).
void StartChangeNumbers(PluginState& st, int64_t base);

// A start for a run's numbers above any number an earlier run of the host
// can have reached: the wall clock in microseconds (no run logs a change
// per microsecond).
int64_t ChangeNumbersFromClock();

// A new, empty log after a rebuild; numbers go on from the old one.
void RestartChangeLog(PluginState& st);

// Drops the log (ShutdownIO); numbers stay used.
void CloseChangeLog(PluginState& st);

}  // namespace corvane
