// The device table's data: the host's devices laid out as a grid, one row per
// house code and one column per unit number, both sorted, one cell per pair.
// The device grid builds it (grid/device_table.h); the whole plug-in reads it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "automation/collection.h"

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

// A table holds at most this many rows, columns and cells (cells are
// numbered with a 16-bit counter on the page).
inline constexpr int32_t kMaxGridItems = 32767;

struct UnitColumn {
  int32_t Unit = 0;
  std::string UnitSort;  // last two characters of "0" & the device code text
};

// One cell: what the screen shows for it and what a click does with it.
struct GridCell {
  std::string Text;  // A5, or A5:Kitchen Lamp for an occupied cell
  bool HasDevice = false;
  bool CanDim = false;
  int16_t State = kStateNoDevice;  // 0 to 5
  friend bool operator==(const GridCell&, const GridCell&) = default;
};

class DeviceTable {
 public:
  std::string WebPath;                   // "/Corvane/"
  std::array<std::string, 6> LedImages;  // by cell state
  // The houses (upper case; the apostrophe house code as "q") sorted, and the
  // columns sorted by UnitSort: a row's or column's Index is its position.
  // Absent after shut-down.
  std::optional<std::vector<std::string>> rsHouse;
  std::optional<std::vector<UnitColumn>> rsUnit;
  automation::Ref<automation::Collection> colDevices;
  // Cell index = row Index * UnitCount + column Index.
  std::vector<GridCell> Cells;

  int32_t HouseCount() const { return rsHouse ? static_cast<int32_t>(rsHouse->size()) : 0; }
  int32_t UnitCount() const { return rsUnit ? static_cast<int32_t>(rsUnit->size()) : 0; }

  // Replaces the columns (already sorted) and their lookup.
  void SetColumns(std::vector<UnitColumn> columns);
  // Drops rows, columns and devices (the cells stay until the next rebuild).
  void Release();

  // The cell numbered n; Subscript out of range beyond the cells.
  GridCell& At(int32_t n);
  const GridCell& At(int32_t n) const;
  // The LED image of a state; Subscript out of range outside 0 to 5.
  const std::string& Image(int16_t state) const;

  // The cell of a house text (already with "q" for the apostrophe), matched
  // exactly, and a unit text read as a number ("05" finds unit 5; "1.5" and
  // "9z" find nothing); nothing when either has no row or column, or when
  // the cells were not made.
  std::optional<int32_t> FindCell(std::string_view house, std::string_view unit_text) const;

 private:
  std::unordered_map<int32_t, int32_t> unit_index_;  // column Index by Unit
};

inline std::optional<int32_t> FindCell(const DeviceTable& table, std::string_view house, std::string_view unit_text) {
  return table.FindCell(house, unit_text);
}

// A unit number: a whole number within the 32-bit range, or nothing.
std::optional<int32_t> WholeUnit(double value);

}  // namespace corvane::grid
