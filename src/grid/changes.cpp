#include "grid/changes.h"

#include <optional>

#include "core/host_interface.h"
#include "core/procedure.h"
#include "util/text.h"

namespace corvane::grid {

std::optional<int32_t> ClickedCell(PluginState& st, const RequestContext& req) {
  const std::string& action = req.action();
  std::string house = action.substr(0, util::Utf8FirstCharBytes(action));
  const size_t colon = action.find(':', house.size());
  std::string unit = action.substr(house.size(), colon == std::string::npos ? std::string::npos : colon - house.size());
  if (house == "'") house = "q";
  return st.grid.FindCell(house, unit);
}

void SwitchDevice(PluginState& st, std::string& device, const std::string& command, int16_t level) {
  hostapi::ExecX10(st.host.hs, device, command, level);
}

bool ProcessChanges(PluginState& st, const RequestContext& req) {
  Procedure p(st, "ProcessChanges");
  const std::string& action = req.action();
  std::string house, unit, device;
  // A house code may be any character, of one or more bytes.
  p.Step(10, [&] { house = action.substr(0, util::Utf8FirstCharBytes(action)); });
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
  p.Step(50, [&] { cell = st.grid.FindCell(house, unit); });
  if (!cell) return true;
  const GridCell& c = st.grid.At(*cell);

  const int16_t state = c.State;
  bool switched = true;
  if (c.HasDevice) {
    if (state == kStateOn) {
      switched = p.Step(60, [&] { SwitchDevice(st, device, "off", 0); });
    } else if (state == kStateOff) {
      if (c.CanDim)
        switched = p.Step(70, [&] { SwitchDevice(st, device, "dim", 50); });
      else
        switched = p.Step(80, [&] { SwitchDevice(st, device, "on", 100); });
    } else {
      switched = p.Step(90, [&] { SwitchDevice(st, device, "on", 100); });
    }
  } else if (state == kStateOn) {
    // A cell without a host device: its address can still be driven.
    switched = p.Step(100, [&] { SwitchDevice(st, device, "off", 0); });
  } else {
    switched = p.Step(110, [&] { SwitchDevice(st, device, "on", 100); });
  }
  return switched;
}

}  // namespace corvane::grid
