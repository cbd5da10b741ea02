#include "core/change_log.h"

#include <algorithm>
#include <chrono>

namespace corvane {

int64_t NewestChange(const PluginState& st) {
  const int64_t count = st.settings.colChanges ? st.settings.colChanges->Count() : 0;
  return st.changeLog.first - 1 + count;
}

bool LogCovers(const PluginState& st, int64_t seen) {
  return seen >= st.changeLog.first - 1 && seen <= st.changeLog.applied;
}

std::optional<int64_t> ParsePosition(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

void StartChangeNumbers(PluginState& st, int64_t base) {
  ChangeLogSection& log = st.changeLog;
  log.first = base + 1;
  log.applied = base;
  log.unpositioned = base;
  log.applied_cells.clear();
}

int64_t ChangeNumbersFromClock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

void RestartChangeLog(PluginState& st) {
  ChangeLogSection& log = st.changeLog;
  const int64_t rebuild = NewestChange(st) + 1;
  st.settings.colChanges = automation::MakeRef<automation::Collection>();
  log.first = rebuild + 1;
  log.applied = rebuild;
  log.unpositioned = rebuild;
  log.applied_cells.clear();
}

void CloseChangeLog(PluginState& st) {
  st.changeLog.first = NewestChange(st) + 1;
  st.changeLog.applied = st.changeLog.first - 1;
  st.changeLog.applied_cells.clear();
  st.settings.colChanges = nullptr;
}

}  // namespace corvane
