#include "grid/refresh.h"

#include <optional>

#include "chrome/access.h"
#include "core/change_log.h"
#include "core/host_interface.h"
#include "grid/changes.h"
#include "grid/device_table.h"
#include "grid/screen.h"
#include "update/hidden_frame.h"
#include "util/fast_string.h"
#include "util/text.h"

namespace corvane::grid {

using automation::Error;

namespace {

// One logged status change into the table; a failing entry (a status that is
// no 16-bit number, say) changes nothing and is never listed.
LoggedChange ApplyChange(PluginState& st, Procedure& p, int64_t number) {
  Variant entry;
  std::string house, unit;
  if (!p.Step(50, [&] {
        entry = st.changeLog.Entry(number);
        house = hostapi::EventElement(entry, 2).ToString();
        if (house == "'") house = "q";
        unit = hostapi::EventElement(entry, 1).ToString();
      })) {
    return {};
  }
  // An address without a row or column changes nothing.
  std::optional<int32_t> cell = st.grid.FindCell(house, unit);
  if (!cell) return {};
  GridCell& c = st.grid.At(*cell);
  if (!p.Step(60, [&] { c.State = CellStateOf(hostapi::EventElement(entry, 3)); })) return {};
  return {*cell, c.State};
}

// The items of the changes after `seen`, in order: a cell changed twice is
// listed twice, the later last.
std::string ChangesAfter(PluginState& st, Procedure& p, int64_t seen) {
  const ChangeLog& log = st.changeLog;
  std::string items;
  for (int64_t n = seen + 1; n <= log.applied(); ++n) {
    const LoggedChange& c = log.Applied(n);
    if (c.cell < 0) continue;
    p.Step(70, [&] { items += "I" + std::to_string(c.cell) + ".src=" + st.grid.Image(c.state) + "|"; });
  }
  return items;
}

// Every cell's current image, for a page whose position the log no longer covers.
std::string EveryCell(PluginState& st, Procedure& p) {
  std::string items;
  for (size_t n = 0; n < st.grid.Cells.size(); ++n) {
    p.Step(75, [&] {
      items += "I" + std::to_string(n) + ".src=" + st.grid.Image(st.grid.Cells[n].State) + "|";
    });
  }
  return items;
}

}  // namespace

void ApplyLoggedChanges(PluginState& st, Procedure& p) {
  p.Step(40, [&] { st.changeLog.ApplyPending([&](int64_t number) { return ApplyChange(st, p, number); }); });
}

void DrawDeviceGrid(PluginState& st, RequestContext& req) {
  Procedure p(st, "DrawDeviceGrid 0");
  const std::string& action = req.action();
  ChangeLog& log = st.changeLog;
  std::string command;
  p.Step(10, [&] { command.clear(); });
  // A click of a client without the right to switch changes nothing, and a
  // click the host cannot carry out (its failure is logged) neither; the
  // LED (violet since the click) gets its real colour back in this answer.
  std::optional<int32_t> unchanged;
  if (p.Test(20, [&] { return req.IsClick(); })) {
    bool allowed = false;
    p.Step(25, [&] { allowed = chrome::ClientMayChange(st, req, "switch " + action); });
    if (allowed) {
      p.Step(30, [&] {
        if (!ProcessChanges(st, req)) unchanged = ClickedCell(st, req);
      });
    } else {
      p.Step(35, [&] { unchanged = ClickedCell(st, req); });
    }
  }
  // After the click: changes the host reported while switching the device
  // travel back in this answer.
  ApplyLoggedChanges(st, p);
  // A page names the last change it has seen; a request without a position
  // (a tool, a page drawn before positions) shares one cursor with the others
  // like it.
  const bool positioned = !req.seen().empty();
  const int64_t seen = positioned ? ParsePosition(req.seen()).value_or(-1) : log.unpositioned();
  const std::string listed = log.Covers(seen) ? ChangesAfter(st, p, seen) : EveryCell(st, p);
  if (!positioned) log.set_unpositioned(log.applied());
  command += listed;
  p.Step(85, [&] {
    if (unchanged) command += "I" + std::to_string(*unchanged) + ".src=" + st.grid.Image(st.grid.At(*unchanged).State) + "|";
  });
  p.Step(90, [&] {
    if (!command.empty()) command = "Frame.name=visible|Form.name=status|" + command;
  });
  // The visible page's click form learns the new position, so that a click's
  // answer lists only what came after it.
  const std::string newest = positioned ? std::to_string(log.applied()) : std::string();
  p.Step(95, [&] {
    if (positioned && !listed.empty()) command += "Form.name=hidden|Seen.value=" + newest + "|";
  });
  if (p.Test(100, [&] { return action == "xx" || st.settings.FullRedrawNeeded; })) {
    p.Step(110, [&] { BuildScreen(st, req); });
    p.Step(120, [&] { st.settings.FullRedrawNeeded = false; });
  } else if (p.Test(130, [&] { return req.IsClick(); })) {
    p.Step(140, [&] { update::AddHiddenFrame(st, CurrentPage(st), command, 0, "x", "", "", newest); });
  } else {
    p.Step(150, [&] {
      update::AddHiddenFrame(st, CurrentPage(st), command, st.settings.RefreshSeconds, "y", "", "", newest);
    });
  }
}

}  // namespace corvane::grid
