#include "grid/changes.h"

#include <optional>

#include "grid/device_table.h"
#include "shell/host_interface.h"
#include "shell/procedure.h"

namespace corvane::grid {

namespace {

// Bytes of the first character of a UTF-8 text (a house code may be any
// character; a lone byte of a broken sequence counts as one character).
size_t FirstCharBytes(const std::string& text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::optional<int32_t> ClickedCell(PluginState& st) {
  const std::string& action = st.request.ClientAction;
  std::string house = action.substr(0, FirstCharBytes(action));
  const size_t colon = action.find(':', house.size());
  std::string unit = action.substr(house.size(), colon == std::string::npos ? std::string::npos : colon - house.size());
  if (house == "'") house = "q";
  return FindCell(st.grid, house, unit);
}

void SwitchDevice(PluginState& st, std::string& device, const std::string& command, int16_t level) {
  hostapi::ExecX10(st.host.hs, device, command, level);
}

void ProcessChanges(PluginState& st) {
  Procedure p(st, "ProcessChanges");
  const std::string& action = st.request.ClientAction;
  std::string house, unit, device;
  p.Step(10, [&] { house = action.substr(0, FirstCharBytes(action)); });
  p.Step(20, [&] {
    size_t start = house.size();
    size_t colon = action.find(':', start);
    unit = action.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
  });
  p.Step(30, [&] { device = house + unit; });
  // The row "q" is the host's apostrophe house code (stored house codes are
  // upper case otherwise); the host knows that device by the apostrophe.
  p.Step(40, [&] {
    if (house == "'") house = "q";
    if (house == "q") device = "'" + unit;
  });
  std::optional<int32_t> cell;
  p.Step(50, [&] { cell = FindCell(st.grid, house, unit); });
  if (!cell) return;
  const auto c = static_cast<size_t>(*cell);
  const DeviceTable& t = st.grid;
  if (c >= t.CellState.size() || c >= t.CellHasDevice.size() || c >= t.CellCanDim.size()) return;

  const int16_t state = t.CellState[c];
  if (t.CellHasDevice[c]) {
    if (state == kStateOn) {
      p.Step(60, [&] { SwitchDevice(st, device, "off", 0); });
    } else if (state == kStateOff) {
      if (t.CellCanDim[c])
        p.Step(70, [&] { SwitchDevice(st, device, "dim", 50); });
      else
        p.Step(80, [&] { SwitchDevice(st, device, "on", 100); });
    } else {
      p.Step(90, [&] { SwitchDevice(st, device, "on", 100); });
    }
  } else if (state == kStateOn) {
    // A cell without a host device: its address can still be driven.
    p.Step(100, [&] { SwitchDevice(st, device, "off", 0); });
  } else {
    p.Step(110, [&] { SwitchDevice(st, device, "on", 100); });
  }
}

}  // namespace corvane::grid
