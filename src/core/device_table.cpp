#include "core/device_table.h"

#include <algorithm>
#include <cmath>

#include "automation/variant.h"

namespace corvane::grid {

using automation::Error;

std::optional<int32_t> WholeUnit(double value) {
  if (!std::isfinite(value) || value != std::floor(value)) return std::nullopt;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

void DeviceTable::SetColumns(std::vector<UnitColumn> columns) {
  std::unordered_map<int32_t, int32_t> index;
  for (size_t i = 0; i < columns.size(); ++i) index[columns[i].Unit] = static_cast<int32_t>(i);
  rsUnit = std::move(columns);
  unit_index_.swap(index);
}

void DeviceTable::Release() {
  rsHouse.reset();
  rsUnit.reset();
  colDevices = nullptr;
  unit_index_.clear();
}

GridCell& DeviceTable::At(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= Cells.size()) throw Error(automation::err::kSubscriptOutOfRange);
  return Cells[static_cast<size_t>(n)];
}

const GridCell& DeviceTable::At(int32_t n) const { return const_cast<DeviceTable*>(this)->At(n); }

const std::string& DeviceTable::Image(int16_t state) const {
  if (state < 0 || static_cast<size_t>(state) >= LedImages.size()) throw Error(automation::err::kSubscriptOutOfRange);
  return LedImages[static_cast<size_t>(state)];
}

std::optional<int32_t> DeviceTable::FindCell(std::string_view house, std::string_view unit_text) const {
  if (!rsHouse) return std::nullopt;
  auto row = std::lower_bound(rsHouse->begin(), rsHouse->end(), house);
  if (row == rsHouse->end() || *row != house) return std::nullopt;
  std::optional<double> number = automation::ParseNumber(unit_text);
  if (!number) return std::nullopt;
  std::optional<int32_t> unit = WholeUnit(*number);
  if (!unit) return std::nullopt;
  auto column = unit_index_.find(*unit);
  if (column == unit_index_.end()) return std::nullopt;
  const int64_t cell = static_cast<int64_t>(row - rsHouse->begin()) * UnitCount() + column->second;
  if (static_cast<size_t>(cell) >= Cells.size()) return std::nullopt;
  return static_cast<int32_t>(cell);
}

}  // namespace corvane::grid
