#include "grid/device_table.h"

#include "shell/state.h"

namespace corvane::grid {

void SetupGrid(PluginState& st) { st.grid = DeviceTable{}; }

void ReleaseDeviceTable(PluginState& st) {
  st.grid.rsHouse.reset();
  st.grid.rsUnit.reset();
  st.grid.colDevices = nullptr;
}

std::optional<int32_t> FindCell(const DeviceTable&, std::string_view, std::string_view) { return std::nullopt; }

}  // namespace corvane::grid
