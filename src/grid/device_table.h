// The device table: the host's devices laid out as a grid, one row per house
// code and one column per unit number, both sorted, one cell per pair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Lookup indexes behind FindCell: row Index by House, column Index by Unit.
  std::unordered_map<std::string, int32_t> HouseIndex;
  std::unordered_map<int32_t, int32_t> UnitIndex;
};

// A table holds at most this many rows, columns and cells (cells are
// numbered with a 16-bit counter on the page).
inline constexpr int32_t kMaxGridItems = 32767;

// The stored house of a host house code: upper case, the apostrophe as "q".
std::string HouseKey(std::string_view house_code);

// A reported device status as a cell state: 2 to 5 as they are (rounded half
// to even), any other number 0. Text that is no number raises type mismatch.
int16_t CellStateOf(const automation::Variant& status);

// Rebuilds the device table from the host's device list.
void SetupGrid(PluginState& st);

// Releases the row and column tables and the device collection (shut-down).
void ReleaseDeviceTable(PluginState& st);

// The cell of a house text (already with "q" for the apostrophe), matched
// exactly, and a unit text read as a number ("05" finds unit 5; "1.5" and
// "9z" find nothing); nothing when either has no row or column.
std::optional<int32_t> FindCell(const DeviceTable& table, std::string_view house, std::string_view unit_text);

}  // namespace corvane::grid
