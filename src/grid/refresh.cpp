#include "grid/refresh.h"

#include <optional>

#include "chrome/access.h"
#include "core/host_interface.h"
#include "core/procedure.h"
#include "grid/changes.h"
#include "grid/device_table.h"
#include "grid/screen.h"
#include "update/hidden_frame.h"
#include "util/fast_string.h"
#include "util/text.h"

namespace corvane::grid {

using automation::Error;

namespace {

automation::Collection& Queue(PluginState& st) {
  if (!st.settings.colChanges) throw Error(automation::err::kObjectNotSet);
  return *st.settings.colChanges;
}

// One queued status change into the table and the command; a failing entry
// (a status that is no 16-bit number, say) costs only its own item.
void ApplyChange(PluginState& st, Procedure& p, int32_t i, std::string& command) {
  Variant entry;
  std::string house, unit;
  if (!p.Step(50, [&] {
        entry = Queue(st).Item(i);
        house = hostapi::EventElement(entry, 2).ToString();
        if (house == "'") house = "q";
        unit = hostapi::EventElement(entry, 1).ToString();
      })) {
    return;
  }
  // An address without a row or column changes nothing.
  std::optional<int32_t> cell = st.grid.FindCell(house, unit);
  if (!cell) return;
  GridCell& c = st.grid.At(*cell);
  if (!p.Step(60, [&] { c.State = CellStateOf(hostapi::EventElement(entry, 3)); })) return;
  p.Step(70, [&] { command += "I" + std::to_string(*cell) + ".src=" + st.grid.Image(c.State) + "|"; });
}

}  // namespace

void DrawDeviceGrid(PluginState& st) {
  Procedure p(st, "DrawDeviceGrid 0");
  const std::string& action = st.request.ClientAction;
  std::string command;
  p.Step(10, [&] { command.clear(); });
  // A click of a client without the right to switch changes nothing; its LED
  // (violet since the click) gets its real colour back in this answer.
  std::optional<int32_t> refused;
  if (p.Test(20, [&] { return util::Utf8Length(action) > 2; })) {
    bool allowed = false;
    p.Step(25, [&] { allowed = chrome::ClientMayChange(st, "switch " + action); });
    if (allowed) {
      p.Step(30, [&] { ProcessChanges(st); });
    } else {
      p.Step(35, [&] { refused = ClickedCell(st); });
    }
  }
  // Counted after the click: changes the host reported while switching the
  // device travel back in this answer.
  int32_t n = 0;
  p.Step(40, [&] { n = Queue(st).Count(); });
  for (int32_t i = 1; i <= n; ++i) ApplyChange(st, p, i, command);
  p.Step(80, [&] {
    automation::Collection& queue = Queue(st);
    for (int32_t k = 0; k < n && queue.Count() > 0; ++k) queue.Remove(1);
  });
  p.Step(85, [&] {
    if (refused) command += "I" + std::to_string(*refused) + ".src=" + st.grid.Image(st.grid.At(*refused).State) + "|";
  });
  p.Step(90, [&] {
    if (!command.empty()) command = "Frame.name=visible|Form.name=status|" + command;
  });
  if (p.Test(100, [&] { return action == "xx" || st.settings.FullRedrawNeeded; })) {
    p.Step(110, [&] { BuildScreen(st); });
    p.Step(120, [&] { st.settings.FullRedrawNeeded = false; });
  } else if (p.Test(130, [&] { return util::Utf8Length(action) > 2; })) {
    p.Step(140, [&] { CurrentPage(st).Add(update::HiddenFrame(st, command, 0, "x", "", "")); });
  } else {
    p.Step(150, [&] { CurrentPage(st).Add(update::HiddenFrame(st, command, st.settings.RefreshSeconds, "y", "", "")); });
  }
}

}  // namespace corvane::grid
