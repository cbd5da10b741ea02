// The device table: the host's devices laid out as a grid, one row per house
// code and one column per unit number, both sorted, one cell per pair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/collection.h"

namespace corvane {
struct PluginState;
}

namespace corvane::grid {

// LED states: indices into LedImages.
enum CellStates : int16_t {
  kStateUnknown = 0,   // reported status outside 2 to 5
  kStateNoDevice = 1,  // no host device in the cell
  kStateOn = 2,
  kStateOff = 3,
  kStateDimmed = 4,
  kStateDimmed5 = 5,
};

struct HouseRow {
  std::string House;  // upper case; the apostrophe house code is stored as "q"
  int32_t Index = 0;
};

struct UnitColumn {
  int32_t Unit = 0;
  std::string UnitSort;  // last two characters of "0" & the device code text
  int32_t Index = 0;
};

struct DeviceTable {
  std::string WebPath;                  // "/Corvane/"
  std::array<std::string, 6> LedImages;  // by cell state
  // Rows sorted by House and columns by UnitSort; absent after shut-down.
  std::optional<std::vector<HouseRow>> rsHouse;
  std::optional<std::vector<UnitColumn>> rsUnit;
  automation::Ref<automation::Collection> colDevices;
  int32_t HouseCount = 0;
  int32_t UnitCount = 0;
  // Cell index = row Index * UnitCount + column Index.
  std::vector<std::string> CellText;
  std::vector<bool> CellHasDevice;
  std::vector<bool> CellCanDim;
  std::vector<int16_t> CellState;
};

// Rebuilds the device table from the host's device list.
void SetupGrid(PluginState& st);

// Releases the row and column tables and the device collection (shut-down).
void ReleaseDeviceTable(PluginState& st);

// The cell of a house text (already with "q" for the apostrophe) and a unit
// text read as a number; nothing when either has no row or column.
std::optional<int32_t> FindCell(const DeviceTable& table, std::string_view house, std::string_view unit_text);

}  // namespace corvane::grid
