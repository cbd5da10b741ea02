// The device table's rebuild from the host's device list, and its release at
// shut-down. The table's data and cell lookup are in core/device_table.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace corvane::grid {

// The stored house of a host house code: upper case, the apostrophe as "q".
std::string HouseKey(std::string_view house_code);

// A reported device status as a cell state: the status as a 16-bit integer
// (rounded half to even; Overflow beyond the 16-bit range, Type mismatch for
// text that is no number), 2 to 5 as they are and any other number 0.
int16_t CellStateOf(const automation::Variant& status);

// Rebuilds the device table from the host's device list. Label "SetupGrid ".
void SetupGrid(PluginState& st);

// Releases the row and column tables and the device collection (shut-down).
void ReleaseDeviceTable(PluginState& st);

}  // namespace corvane::grid
