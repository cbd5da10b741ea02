// The plug-in's settings ("Corvane.ini", section "General", through the host)
// and the re-initialisation that reloads them and rebuilds the device table.
#pragma once

#include <cstdint>
#include <string>

#include "shell/state.h"

namespace corvane {

inline constexpr const char* kSettingsFile = "Corvane.ini";
inline constexpr const char* kSettingsSection = "General";

// Reads the settings into memory; stops at the first failing read or
// conversion, keeping what was stored before it.
void LoadSettings(PluginState& st);

// Reloads the settings, drops queued events, marks the grid for a full redraw
// and rebuilds the device table. The port is not used. Returns "".
std::string InitHW(PluginState& st, int32_t port);

// Removes every double-quote character.
std::string WithoutQuotes(std::string text);

}  // namespace corvane
