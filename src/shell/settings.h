// The plug-in's settings ("Corvane.ini", section "General", through the host)
// and the re-initialisation that reloads them and rebuilds the device table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_names.h"
#include "core/state.h"

namespace corvane {

// Reads the settings into memory; stops at the first failing read or
// conversion, keeping what was stored before it.
void LoadSettings(PluginState& st);

// Reloads the settings, drops queued events, marks the grid for a full redraw
// and rebuilds the device table. The port is not used. Returns "".
std::string InitHW(PluginState& st, int32_t port);

// Whether a posted Refresh is a whole number of seconds from 1 to 3600:
// decimal digits only (leading zeros allowed).
bool IsRefreshSeconds(std::string_view text);

// "1" for a non-empty text, "0" for the empty one (a posted checkbox).
std::string FlagText(std::string_view text);

}  // namespace corvane
