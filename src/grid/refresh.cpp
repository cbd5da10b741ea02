#include "grid/refresh.h"

#include <optional>

#include "automation/dispatch.h"
#include "chrome/access.h"
#include "grid/changes.h"
#include "grid/device_table.h"
#include "grid/screen.h"
#include "shell/procedure.h"
#include "update/hidden_frame.h"
#include "util/fast_string.h"

namespace corvane::grid {

using automation::Error;

namespace {

// Characters of a UTF-8 text (continuation bytes do not count).
size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

util::FastString& Buffer(PluginState& st) {
  if (!st.request.PageBuffer) throw Error(automation::err::kObjectNotSet);
  return *st.request.PageBuffer;
}

automation::Collection& Queue(PluginState& st) {
  if (!st.settings.colChanges) throw Error(automation::err::kObjectNotSet);
  return *st.settings.colChanges;
}

// Element k of an event's parameter array (or of an object indexed by its
// default member).
Variant Element(const Variant& parms, int32_t k) {
  if (parms.IsArray()) return parms.AsArray().At({k});
  if (parms.IsObject()) {
    Variant index(k);
    return automation::Invoke(parms, "", automation::CallKind::MethodOrGet, automation::Args(&index, 1));
  }
  throw Error(automation::err::kTypeMismatch);
}

// One queued status change into the table and the command; a failing entry
// costs only its own item.
void ApplyChange(PluginState& st, Procedure& p, int32_t i, std::string& command) {
  Variant entry;
  std::string house, unit;
  bool read = false;
  p.Step(50, [&] {
    entry = Queue(st).Item(i);
    house = Element(entry, 2).ToString();
    if (house == "'") house = "q";
    unit = Element(entry, 1).ToString();
    read = true;
  });
  if (!read) return;
  // An address without a row or column changes nothing.
  std::optional<int32_t> cell = FindCell(st.grid, house, unit);
  if (!cell || static_cast<size_t>(*cell) >= st.grid.CellState.size()) return;
  const auto c = static_cast<size_t>(*cell);
  bool set = false;
  p.Step(60, [&] {
    st.grid.CellState[c] = CellStateOf(Element(entry, 3));
    set = true;
  });
  if (!set) return;
  p.Step(70, [&] {
    command += "I" + std::to_string(c) + ".src=" + st.grid.LedImages[static_cast<size_t>(st.grid.CellState[c])] + "|";
  });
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
  if (p.Test(20, [&] { return CharCount(action) > 2; })) {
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
    if (refused) {
      const auto c = static_cast<size_t>(*refused);
      command += "I" + std::to_string(c) + ".src=" +
                 st.grid.LedImages.at(static_cast<size_t>(st.grid.CellState.at(c))) + "|";
    }
  });
  p.Step(90, [&] {
    if (!command.empty()) command = "Frame.name=visible|Form.name=status|" + command;
  });
  if (p.Test(100, [&] { return action == "xx" || st.settings.FullRedrawNeeded; })) {
    p.Step(110, [&] { BuildScreen(st); });
    p.Step(120, [&] { st.settings.FullRedrawNeeded = false; });
  } else if (p.Test(130, [&] { return CharCount(action) > 2; })) {
    p.Step(140, [&] { Buffer(st).Add(update::HiddenFrame(st, command, 0, "x", "", "")); });
  } else {
    p.Step(150, [&] { Buffer(st).Add(update::HiddenFrame(st, command, st.settings.RefreshSeconds, "y", "", "")); });
  }
}

}  // namespace corvane::grid
