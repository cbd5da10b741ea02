// Set-up shared by the device grid's tests and the web request tests: a
// world of fake platform, fake host and plug-in state, and readers of the
// device table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chrome/support.h"
#include "core/request_context.h"
#include "core/state.h"
#include "grid/device_table.h"
#include "support/fake_host.h"
#include "support/fake_platform.h"
#include "support/layered_platform.h"
#include "util/fast_string.h"

namespace corvane::testing {

inline FakeDevice Dev(std::string hc, std::string dc, std::string location, std::string name, int32_t status = 3,
                      bool can_dim = false) {
  return FakeDevice{std::move(hc), std::move(dc), std::move(location), std::move(name), can_dim,
                    automation::Variant(status)};
}

// A fake platform, a fake host and a plug-in state connected to it.
struct GridWorld {
  explicit GridWorld(std::vector<FakeDevice> devices = {}, bool host_v2 = true) {
    host.devices = std::move(devices);
    st.host.hs = host.hs();
    st.host.HostV2 = host_v2;
    // An open log whose rebuild took number 0: changes are numbered from 1.
    st.changeLog.StartNumbers(-1);
    st.changeLog.Restart();
    st.settings.RefreshSeconds = 10;
    st.settings.BackgroundColor = "black";
    st.chrome.HostVersionLevel = 1;  // the host's general settings from its settings file
  }

  void Build() { grid::SetupGrid(st); }
  void NewPage() { st.request.PageBuffer = std::make_unique<util::FastString>(); }
  std::string Page() const { return st.request.PageBuffer ? st.request.PageBuffer->Value() : std::string(); }

  void Queue(const std::string& unit, const std::string& house, automation::Variant status) {
    st.changeLog.Add(automation::Variant(automation::Array::Of(
        {automation::Variant(int32_t{4}), automation::Variant(unit), automation::Variant(house), std::move(status)})));
  }

  RecordingPlatform platform;
  platform::ScopedPlatform scoped{platform};
  testing::FixedClock clock{automation::Date{45353.5}};  // the header's clock: 3/2/2024 12:00:00 PM
  FakeHost host;
  PluginState st;
  RequestContext req;  // the request a test draws for
};

inline std::vector<std::string> Houses(const grid::DeviceTable& t) {
  return t.rsHouse ? *t.rsHouse : std::vector<std::string>();
}

inline std::vector<int32_t> Units(const grid::DeviceTable& t) {
  std::vector<int32_t> out;
  if (t.rsUnit)
    for (const auto& c : *t.rsUnit) out.push_back(c.Unit);
  return out;
}

// A table laid out by hand as the device table lays it out: rows (houses
// as stored, sorted) and columns in order, cells row by row; a cell whose
// text has a ":" holds a device.
struct TableCell {
  std::string text;
  int16_t state;
};

inline void LayTable(grid::DeviceTable& t, const std::vector<std::string>& houses, const std::vector<int32_t>& units,
                     const std::vector<TableCell>& cells) {
  t.WebPath = "/Corvane/";
  t.LedImages = {"/Corvane/led-ltBlue.gif", "/Corvane/led-blue.gif",   "/Corvane/led-green.gif",
                 "/Corvane/led-red.gif",    "/Corvane/led-yellow.gif", "/Corvane/led-yellow.gif"};
  t.rsHouse = houses;
  std::vector<grid::UnitColumn> columns;
  for (int32_t unit : units) {
    std::string sort = "0" + std::to_string(unit);
    columns.push_back({unit, sort.substr(sort.size() - 2)});
  }
  t.SetColumns(std::move(columns));
  t.Cells.clear();
  for (const TableCell& c : cells) t.Cells.push_back({c.text, c.text.find(':') != std::string::npos, false, c.state});
}

// The cells' texts and states, in cell order.
inline std::vector<std::string> CellTexts(const grid::DeviceTable& t) {
  std::vector<std::string> out;
  for (const auto& c : t.Cells) out.push_back(c.Text);
  return out;
}

inline std::vector<int16_t> CellStates(const grid::DeviceTable& t) {
  std::vector<int16_t> out;
  for (const auto& c : t.Cells) out.push_back(c.State);
  return out;
}

}  // namespace corvane::testing
