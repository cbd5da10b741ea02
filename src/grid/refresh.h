// The answer to every device-page request that carries a client action: the
// full screen, or a hidden-frame update page carrying the LEDs that changed
// since the last request.
#pragma once

#include "core/state.h"

namespace corvane::grid {

// Sorts the request by ClientAction ("xx" full screen; at most two characters
// a poll; longer a click, whose device is switched first), applies the queued
// status changes to the cell states and appends the answer to PageBuffer.
// Label "DrawDeviceGrid 0".
void DrawDeviceGrid(PluginState& st);

}  // namespace corvane::grid
